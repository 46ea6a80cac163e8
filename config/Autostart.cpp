#include "config/Autostart.h"

#include "core/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr const char* DesktopFileId = "io.github.ostrel.Ostrel";

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

// An argument of Exec: in double quotes, with `"`, "`", "$" and "\" escaped
// by "\"; then, as the whole value is a string of the desktop file, every
// "\" doubled; and "%" doubled, as it would start a field code.
std::string ExecArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && (s[first] == ' ' || s[first] == '\t'))
        ++first;
    return s.substr(first);
}

} // namespace

std::string AutostartEntryPath() {
    return ConfigHome() + "/autostart/" + DesktopFileId + ".desktop";
}

bool AutostartEnabled() {
    std::ifstream in(AutostartEntryPath());
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

std::string AutostartEntryText(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ostrel\n"
           "Comment=Announces new mail and feed items\n"
           "Exec=" +
           ExecArgument(program) +
           "\n"
           "Icon=" +
           DesktopFileId +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void EnableAutostart(const std::string& program) {
    const std::filesystem::path entry(AutostartEntryPath());
    std::error_code error;
    std::filesystem::create_directories(entry.parent_path(), error);
    if (error)
        throw std::system_error(error, entry.parent_path().string());
    ReplaceFileContents(entry.string(), AutostartEntryText(program));
}

void DisableAutostart() {
    const std::string entry = AutostartEntryPath();
    std::error_code error;
    std::filesystem::remove(entry, error);
    if (error)
        throw std::system_error(error, entry);
}
