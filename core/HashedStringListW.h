#pragma once
// An unsorted list of wide strings, each with an optional owned sub-list,
// whose lookups by whole text and by name (the part before the first "=")
// go through two hash indexes. Any change marks both indexes stale; a lookup
// rebuilds a stale index in full.
//
// Lookups build indexes, so a list shared between threads must either be
// used under a lock or have BuildIndexes() called once before sharing; after
// that, IndexOf and IndexOfName only read.

#include "core/StringHashW.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class THashedStringListW {
public:
    THashedStringListW() = default;
    virtual ~THashedStringListW();
    THashedStringListW(const THashedStringListW&) = delete;
    THashedStringListW& operator=(const THashedStringListW&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::u16string& Strings(int index) const { return items_.at(index).Text; }
    THashedStringListW* Objects(int index) const { return items_.at(index).Object.get(); }
    // The part before the first "=", or the whole text when there is none.
    std::u16string_view Names(int index) const;

    int Add(std::u16string text);
    int AddObject(std::u16string text, std::unique_ptr<THashedStringListW> object);
    void Insert(int index, std::u16string text);
    void Put(int index, std::u16string text);
    void Delete(int index);
    void Exchange(int a, int b);
    void Clear();
    // Replaces every item by the given lines (without sub-lists).
    void SetStrings(std::vector<std::u16string> lines);
    std::vector<std::u16string> ToVector() const;

    // Case is ignored by the A-Z folding rule unless the list is told otherwise.
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);

    // Index of the last item whose text equals text, or -1.
    int IndexOf(std::u16string_view text);
    // Index of the last item holding "=" whose name equals name, or -1.
    int IndexOfName(std::u16string_view name);

    // Builds both indexes now, so that later lookups only read.
    void BuildIndexes();
    bool IndexesValid() const { return valueHashValid_ && nameHashValid_; }
    // How many times an index of this list was built; lets tests prove that
    // reads after BuildIndexes() leave the list alone.
    uint64_t IndexBuilds() const { return indexBuilds_; }

protected:
    // Every change of the list ends here.
    virtual void Changed();

private:
    struct Item {
        std::u16string Text;
        std::unique_ptr<THashedStringListW> Object;
    };
    std::u16string Key(std::u16string_view s) const;
    void UpdateValueHash();
    void UpdateNameHash();

    std::vector<Item> items_;
    std::unique_ptr<TStringHashW> ValueHash, NameHash;
    bool valueHashValid_ = false;
    bool nameHashValid_ = false;
    bool caseSensitive_ = false;
    uint64_t indexBuilds_ = 0;
};
