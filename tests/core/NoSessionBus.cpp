// Core tests never reach the user's keyring, whatever desktop they run on:
// every core_tests process starts without a session bus, so stored passwords
// take the coded form. The keyring itself is tested by tests/keyring/ in
// sessions of their own.

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class NoSessionBus : public testing::Environment {
public:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-core-tests", 1);
    }
};

const testing::Environment* const kNoSessionBus =
    testing::AddGlobalTestEnvironment(new NoSessionBus);

} // namespace
