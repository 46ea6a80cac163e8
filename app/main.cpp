// Ostrel's entry point. The tray shell is not built yet: the program reads
// its settings, tells what it found and ends.

#include "core/CodePage.h"

#include <cstdio>

int main() {
    SetCodePage(DefaultCodePageForLocale());
    std::printf("Ostrel: the tray shell is not built yet; nothing to run.\n");
    return 0;
}
