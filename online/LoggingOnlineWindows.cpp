#include "online/OnlineWindows.h"

#include <iostream>

bool LoggingOnlineWindows::AskPassword(int32_t position, char letter) {
    std::cerr << "ostrel: password needed for account " << position << " (" << letter
              << "); no prompt available, cancelled\n";
    return false;
}

void LoggingOnlineWindows::ShowNewPopup(int32_t count, uint8_t kinds) {
    std::cerr << "ostrel: " << count << " new (kinds " << int(kinds) << ")\n";
}

void LoggingOnlineWindows::ShowNotePopup(int32_t number, uint8_t kind) {
    std::cerr << "ostrel: note " << number << " (kind " << int(kind) << ")\n";
}

void LoggingOnlineWindows::MessageFetched(int32_t viewerIndex) {
    std::cerr << "ostrel: message fetched for viewer " << viewerIndex << '\n';
}

void LoggingOnlineWindows::DisableCheckTimer() {}

void LoggingOnlineWindows::EnableCheckTimer() {}
