/*
 * Items are appended to a deque pool and threaded into singly linked chains, one per bucket; a
 * lookup walks one chain, and Clear empties both the chain heads and the pool.
 */
#include "core/StringHashW.h"

#include <algorithm>

// A size of 0 becomes one bucket, so BucketOf never takes a remainder by zero.
TStringHashW::TStringHashW(std::size_t size) : Buckets(std::max<std::size_t>(size, 1), nullptr) {}

TStringHashW::~TStringHashW() {
    Clear();
}

uint32_t TStringHashW::HashOf(std::u16string_view key) const {
    uint32_t h = 0;
    for (char16_t c : key)
        h = ((h << 2) | (h >> 30)) ^ static_cast<uint32_t>(c);
    return h;
}

std::size_t TStringHashW::BucketOf(std::u16string_view key) const {
    return HashOf(key) % static_cast<uint32_t>(Buckets.size());
}

void TStringHashW::Add(std::u16string key, int32_t value) {
    std::size_t bucket = BucketOf(key);
    THashItemW& item = pool_.emplace_back();
    item.Key = std::move(key);
    item.Value = value;
    item.Next = Buckets[bucket];
    Buckets[bucket] = &item;
}

int32_t TStringHashW::ValueOf(std::u16string_view key) const {
    for (const THashItemW* p = Buckets[BucketOf(key)]; p; p = p->Next)
        if (p->Key == key)
            return p->Value;
    return -1;
}

void TStringHashW::Clear() {
    // The heads are reset before the pool goes, so no bucket is left pointing at a freed item.
    std::fill(Buckets.begin(), Buckets.end(), nullptr);
    pool_.clear();
}
