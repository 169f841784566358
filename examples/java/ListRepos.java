import com.tarnix.sdk.TTNXExceptionInfo;
import com.tarnix.sdk.TTNXRepository;
import com.tarnix.sdk.TTNXStream;
import com.tarnix.sdk.TarnixSDKJNI;

/**
 * A first Java program of the library: it connects to a server, lists the repositories the
 * user may see with their streams, and disconnects. A server that is down, or a login the
 * server refuses, ends it with exit status 2 and the reason on standard error.
 *
 * <p>Usage: java -Djava.library.path=DIR -cp com.tarnix.sdk.jar:. ListRepos HOST PORT USER
 * PASSWORD
 */
public final class ListRepos {
    public static void main(String[] args) {
        if (args.length != 4) {
            System.err.println("usage: ListRepos HOST PORT USER PASSWORD");
            System.exit(1);
        }
        if (TarnixSDKJNI.TNX_EnsureInitialised() != 0) {
            System.err.println("the library did not start");
            System.exit(2);
        }
        long connection =
            TarnixSDKJNI.TNX_CreateConnection(args[0], Integer.parseInt(args[1]), 0, args[2], args[3], 0);
        if (connection == 0) {
            System.err.println("no connection could be made for " + args[0] + ":" + args[1]);
            System.exit(2);
        }
        try {
            long[] access = {0};
            if (TarnixSDKJNI.TNX_ConnectToServer(connection, access) != 0) {
                try (TTNXExceptionInfo error = new TTNXExceptionInfo()) {
                    String why = TarnixSDKJNI.TNX_GetErrorStatus(connection, error) == 0
                        ? ": " + error.getPszMessage() : "";
                    System.err.println("cannot connect to " + args[0] + ":" + args[1] + why);
                }
                System.exit(2);
            }
            try (TTNXRepository repos = new TTNXRepository(); TTNXStream stream = new TTNXStream()) {
                long[] position = {0};
                for (int status = TarnixSDKJNI.TNX_GetFirstRepos(connection, position, repos); status == 0;
                     status = TarnixSDKJNI.TNX_GetNextRepos(connection, position, repos)) {
                    System.out.println(repos.getPszReposName());
                    long[] at = {0};
                    for (int more = TarnixSDKJNI.TNX_GetFirstStream(connection, repos.getNId(), at, stream);
                         more == 0; more = TarnixSDKJNI.TNX_GetNextStream(connection, repos.getNId(), at, stream))
                        System.out.println("  " + stream.getPszStreamPath());
                }
            }
            TarnixSDKJNI.TNX_DisconnectFromServer(connection);
        } finally {
            TarnixSDKJNI.TNX_DestroyConnection(connection);
        }
    }
}
