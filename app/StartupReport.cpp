#include "app/StartupReport.h"

#include <chrono>
#include <cstdio>
#include <ctime>

void ReportTrayShown() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The wall clock says when; the processor time says how much work it
    // was, which a busy machine does not inflate.
    std::fprintf(stderr, "tray-shown %lld cpu-us %lld\n", static_cast<long long>(wall.count()),
                 static_cast<long long>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000);
}
