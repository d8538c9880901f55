// How long a test waits for something that must come before it takes the
// wait for a hang. Far beyond what any machine needs: the whole sanitizer
// suite beside a load of ten times the cores made single waits last over
// two minutes. A verdict never depends on it; it only turns a hang into a
// failure, and stays inside the test runner's limit of 25 minutes a test.
#pragma once

#include <chrono>

namespace test_support {

constexpr std::chrono::seconds kHangCeiling{600};

} // namespace test_support
