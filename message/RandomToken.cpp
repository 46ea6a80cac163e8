#include "message/RandomToken.h"

#include <chrono>
#include <random>
#include <string_view>

std::string RandomToken() {
    static constexpr std::string_view kChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$.";
    // A fresh seed from the clock on each call; the device's randomness is
    // mixed in so that two calls within one clock tick still differ.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::random_device device;
    std::seed_seq seed{static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32), device()};
    std::mt19937 generator(seed);
    std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
    std::string token(30, ' ');
    for (char& c : token)
        c = kChars[pick(generator)];
    return token;
}
