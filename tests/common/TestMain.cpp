#include <gtest/gtest.h>
#include <wx/init.h>

#include <clocale>

// The toolkit's base library must be initialised before any string conversion or file-name
// helper runs; tests also rely on the C.UTF-8 locale for the "system" text encoding.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
