/*
 * Keeps each item as text plus an optionally owned sub-list in one vector, and answers lookups
 * through two TStringHashW indexes, one keyed by whole text and one by the part before the first
 * "=". Every mutating method ends in Changed(), which only marks both indexes stale. IndexOf and
 * IndexOfName then rebuild their own stale index in full before looking up.
 */
#include "core/HashedStringListW.h"

#include "core/IniText.h"

#include <stdexcept>

THashedStringListW::~THashedStringListW() = default;

std::u16string_view THashedStringListW::Names(int index) const {
    std::u16string_view s = Strings(index);
    std::size_t eq = s.find(u'=');
    return eq == std::u16string_view::npos ? s : s.substr(0, eq);
}

int THashedStringListW::Add(std::u16string text) {
    return AddObject(std::move(text), nullptr);
}

int THashedStringListW::AddObject(std::u16string text, std::unique_ptr<THashedStringListW> object) {
    items_.push_back(Item{std::move(text), std::move(object)});
    Changed();
    // The new item is always last, so its index is the old count.
    return Count() - 1;
}

void THashedStringListW::Insert(int index, std::u16string text) {
    // index == Count() is allowed and appends.
    if (index < 0 || index > Count())
        throw std::out_of_range("THashedStringListW::Insert");
    items_.insert(items_.begin() + index, Item{std::move(text), nullptr});
    Changed();
}

void THashedStringListW::Put(int index, std::u16string text) {
    // at() throws std::out_of_range before anything changes, so Changed() is skipped and the built
    // indexes stay valid.
    items_.at(index).Text = std::move(text);
    Changed();
}

void THashedStringListW::Delete(int index) {
    if (index < 0 || index >= Count())
        throw std::out_of_range("THashedStringListW::Delete");
    items_.erase(items_.begin() + index);
    Changed();
}

void THashedStringListW::Exchange(int a, int b) {
    // Swapping whole items moves each sub-list along with its text.
    std::swap(items_.at(a), items_.at(b));
    Changed();
}

void THashedStringListW::Clear() {
    items_.clear();
    Changed();
}

void THashedStringListW::SetStrings(std::vector<std::u16string> lines) {
    items_.clear();
    items_.reserve(lines.size());
    for (auto& l : lines)
        items_.push_back(Item{std::move(l), nullptr});
    Changed();
}

std::vector<std::u16string> THashedStringListW::ToVector() const {
    std::vector<std::u16string> r;
    r.reserve(items_.size());
    for (const auto& i : items_)
        r.push_back(i.Text);
    return r;
}

void THashedStringListW::SetCaseSensitive(bool value) {
    // Setting the current value keeps built indexes; a real switch must rebuild them, because
    // their keys were folded, or not, under the old rule.
    if (value == caseSensitive_)
        return;
    caseSensitive_ = value;
    Changed();
}

void THashedStringListW::Changed() {
    valueHashValid_ = false;
    nameHashValid_ = false;
}

std::u16string THashedStringListW::Key(std::u16string_view s) const {
    return caseSensitive_ ? std::u16string(s) : FoldName(s);
}

void THashedStringListW::UpdateValueHash() {
    if (valueHashValid_)
        return;
    // An existing hash is cleared and refilled rather than made anew.
    if (!ValueHash)
        ValueHash = std::make_unique<TStringHashW>(256);
    else
        ValueHash->Clear();
    for (int i = 0; i < Count(); ++i)
        ValueHash->Add(Key(items_[i].Text), i);
    valueHashValid_ = true;
    ++indexBuilds_;
}

void THashedStringListW::UpdateNameHash() {
    if (nameHashValid_)
        return;
    if (!NameHash)
        NameHash = std::make_unique<TStringHashW>(256);
    else
        NameHash->Clear();
    for (int i = 0; i < Count(); ++i) {
        std::u16string_view s = items_[i].Text;
        std::size_t eq = s.find(u'=');
        // Items without "=" get no name entry: for "abc", Names() gives "abc", yet
        // IndexOfName("abc") finds nothing.
        if (eq != std::u16string_view::npos)
            NameHash->Add(Key(s.substr(0, eq)), i);
    }
    nameHashValid_ = true;
    ++indexBuilds_;
}

int THashedStringListW::IndexOf(std::u16string_view text) {
    UpdateValueHash();
    // The query gets the same folding Key() gave the stored texts, so with case ignored "ABC"
    // finds an item "abc".
    return caseSensitive_ ? ValueHash->ValueOf(text) : ValueHash->ValueOf(FoldName(text));
}

int THashedStringListW::IndexOfName(std::u16string_view name) {
    UpdateNameHash();
    return caseSensitive_ ? NameHash->ValueOf(name) : NameHash->ValueOf(FoldName(name));
}

void THashedStringListW::BuildIndexes() {
    UpdateValueHash();
    UpdateNameHash();
}
