// Linked into every test binary: the test process keeps the device folders it makes without
// naming one (the default profile's preferences and slot ledger, under XDG_DATA_HOME) in a
// fresh folder of its own in the temporary folder. In the home folder every test process on
// the machine would share them, and each balance change would be flushed to a real disk.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestHome {
    std::filesystem::path dir;
    TestHome() {
        dir = std::filesystem::temp_directory_path() /
              ("tarvolo-test-home-" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        if (!ec) ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~TestHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const TestHome home;

}  // namespace
