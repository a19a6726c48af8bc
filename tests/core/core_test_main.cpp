// Test main of the layers without Qt: GoogleTest alone, in UTC, the user's
// folders in a scratch folder, so no test touches a real user's files.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void setVariable(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    const testsupport::TempDir home;
    setVariable("HOME", home.path());
    setVariable("APPDATA", home.file("AppData"));
    setVariable("XDG_DATA_HOME", home.file(".local/share"));
    setVariable("TZ", "UTC");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
