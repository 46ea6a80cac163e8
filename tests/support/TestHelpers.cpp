/*
 * RAII guards that undo what a test changes, plus small file and string helpers for the tests.
 * TempDir creates a unique folder from a mkdtemp template. When it is destroyed, it gives the
 * owner full access to everything below that folder and then removes it. ScopedEnv keeps a
 * variable's earlier value and puts it back, rerunning tzset when the variable is TZ.
 * ScopedCodePage switches the program's code page and sets the earlier name back. SourcePath
 * resolves fixture paths against OSTREL_SOURCE_DIR.
 */
#include "support/TestHelpers.h"

#include "core/CodePage.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed, and
    // afterwards it holds the created folder's name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make files read-only on purpose; give write access back first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The error_code overloads report failures through ec instead of throwing, so a folder that
    // can't be walked or removed never makes the destructor throw.
    std::filesystem::remove_all(path_, ec);
}

std::u16string TempDir::wide() const {
    return Utf8ToWide(path_.string());
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // old_ stays empty when the variable was unset, so the destructor unsets it again rather than
    // setting it to an empty string.
    if (const char* v = std::getenv(name_.c_str()))
        old_ = v;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
    // tzset makes the C time functions reread TZ, so local-time conversions follow the new value
    // at once.
    if (name_ == "TZ")
        tzset();
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
    if (name_ == "TZ")
        tzset();
}

// If the name is refused, the constructor throws, so the destructor never runs and nothing is set
// back.
ScopedCodePage::ScopedCodePage(const std::string& name) : old_(CodePage()) {
    if (!SetCodePage(name))
        throw std::runtime_error("unknown code page " + name);
}

ScopedCodePage::~ScopedCodePage() {
    SetCodePage(old_);
}

std::filesystem::path SourcePath(const std::string& relative) {
    const char* root = std::getenv("OSTREL_SOURCE_DIR");
    // When OSTREL_SOURCE_DIR is unset, paths resolve against the current working folder.
    return std::filesystem::path(root ? root : ".") / relative;
}

std::string ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string U8(const std::u16string& s) {
    return WideToUtf8(s);
}
