/*
 * Test support for the account code: RecordingMenu implements the menu hook and stores each item
 * the loader adds, counting clears and state calls, while AccountsFixture points the global
 * UserDataDir at a temporary folder, empties AccountTable and DefAcnt/DefAcntIndex and installs
 * the recording menu before each test. The destructor unhooks the menu, empties the table and puts
 * back the saved UserDataDir; the temporary folder and code page are released after that, as
 * members. Tests write settings.ini with WriteSettings, run the code under test, then read the
 * table through Numbers and the menu fields. MailRecord and FeedRecord build records whose fields
 * all derive from the given name.
 */
#pragma once
// A settings folder of its own for each account test, the tray menu as the
// account table drives it, and records to add.

#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records what LoadAccounts does to the tray menu.
class RecordingMenu : public AccountMenuHook {
public:
    // Defaulted equality lets a test compare the whole items vector against an expected list in
    // one assertion.
    struct Item {
        int image;
        std::u16string caption;
        int position;
        bool operator==(const Item&) const = default;
    };
    void ClearAccountItems() override {
        items.clear();
        // Counts calls, so a test can tell a reload that cleared the menu from one that never
        // touched it.
        ++clears;
    }
    void AddAccountItem(int imageIndex, const std::u16string& caption, int position) override {
        items.push_back({imageIndex, caption, position});
    }
    void SetAccountMenuState(bool visible, bool enabled) override {
        submenuVisible = visible;
        checkAllEnabled = enabled;
        // SetAccountMenuState stores only its latest arguments; states tells how many times it
        // ran.
        ++states;
    }

    std::vector<Item> items;
    // The starting values are the opposite of a menu with no accounts shown, so a test can see the
    // first state call change them.
    bool submenuVisible = true;
    bool checkAllEnabled = false;
    int clears = 0;
    int states = 0;
};

// UserDataDir in a fresh temporary folder, an empty table, the recording
// menu, and windows-1252; everything put back afterwards.
class AccountsFixture : public testing::Test {
protected:
    // dir_ is declared before codePage_ and so is built first; its folder exists by the time the
    // body derives UserDataDir from it.
    AccountsFixture() : codePage_("windows-1252") {
        savedUserDataDir_ = UserDataDir;
        UserDataDir = (dir_.wide() + u"/UserData");
        AccountTable.clear();
        DefAcnt = 0;
        DefAcntIndex = 0;
        SetAccountMenuHook(&menu);
    }
    ~AccountsFixture() override {
        SetAccountMenuHook(nullptr);
        AccountTable.clear();
        UserDataDir = savedUserDataDir_;
    }

    std::filesystem::path UserData() const { return dir_.path() / "UserData"; }
    std::filesystem::path Settings() const { return UserData() / "settings.ini"; }
    // The UserData folder does not exist until a test needs it, so it is created before
    // settings.ini is written.
    void WriteSettings(const std::string& text) {
        std::filesystem::create_directories(UserData());
        WriteFileBytes(Settings(), text);
    }
    // Account numbers in table order, for checking the order and numbering after a load.
    std::vector<int32_t> Numbers() const {
        std::vector<int32_t> numbers;
        for (const TAcnt& a : AccountTable)
            numbers.push_back(a.AcntNo);
        return numbers;
    }

    RecordingMenu menu;

private:
    TempDir dir_;
    ScopedCodePage codePage_;
    std::u16string savedUserDataDir_;
};

// Every field comes from the name: name u"a" gives FullName "Full a", POPUser "a" and POPPass
// "pw-a", so records stay distinct when names differ.
inline TAcnt MailRecord(const std::u16string& name) {
    TAcnt a;
    a.AcntName = name;
    a.FullName = u"Full " + name;
    a.Addr = name + u"@example.org";
    a.Protocol = u"POP3";
    a.POPServer = u"pop.example.org";
    a.POPUser = name;
    a.POPPass = u"pw-" + name;
    a.SMTPServer = u"smtp.example.org";
    return a;
}

// Only the name and URL are set; every other field keeps TAcnt's default.
inline TAcnt FeedRecord(const std::u16string& name, const std::u16string& url) {
    TAcnt a;
    a.AcntName = name;
    a.URL = url;
    return a;
}
