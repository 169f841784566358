package com.tarnix.sdk;

/**
 * An SDK record in native memory, held by its address. A record made by its constructor owns
 * its memory and the texts in it, and frees them on close; a record embedded in another (the
 * date and time of an event) lives as long as that one. Close is idempotent; any use of a
 * closed record throws IllegalStateException before native code runs.
 */
public abstract class Record implements AutoCloseable {
    private long address;      // 0 once closed
    private final Record owner; // the record this one is embedded in; null when it owns itself

    protected Record(long address, Record owner) {
        if (address == 0)
            throw new OutOfMemoryError("no memory for " + getClass().getSimpleName());
        this.address = address;
        this.owner = owner;
    }

    /** The record's native address; throws IllegalStateException once it is closed. */
    public final synchronized long address() {
        if (isClosed())
            throw new IllegalStateException(getClass().getSimpleName() + " is closed");
        return address;
    }

    /** Whether the record, or the record it is embedded in, has been closed. */
    public final synchronized boolean isClosed() {
        return address == 0 || (owner != null && owner.isClosed());
    }

    /** Frees the record (an embedded record only lets go of it). */
    @Override
    public final synchronized void close() {
        if (address == 0)
            return;
        long freed = address;
        address = 0;
        if (owner == null)
            free(freed);
    }

    /** The address of a record, or 0 for null (which the C functions refuse). */
    static long addressOf(Record record) {
        return record == null ? 0 : record.address();
    }

    protected abstract void free(long address);
}
