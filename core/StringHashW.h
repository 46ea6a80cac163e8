#pragma once
// A small chained hash from wide keys to list indexes. Keys are compared code
// unit for code unit; callers fold them first when they want case to be
// ignored.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct THashItemW {
    THashItemW* Next = nullptr;
    std::u16string Key;
    int32_t Value = 0;
};

class TStringHashW {
public:
    explicit TStringHashW(std::size_t size = 256);
    virtual ~TStringHashW();
    TStringHashW(const TStringHashW&) = delete;
    TStringHashW& operator=(const TStringHashW&) = delete;

    // h = rotl(h, 2) xor code unit, over every code unit, starting from 0.
    virtual uint32_t HashOf(std::u16string_view key) const;

    // The new item goes to the head of its chain, so among equal keys the one
    // added last is found first.
    void Add(std::u16string key, int32_t value);
    // -1 when no item has exactly this key.
    int32_t ValueOf(std::u16string_view key) const;
    void Clear();

    std::size_t BucketCount() const { return Buckets.size(); }

private:
    std::size_t BucketOf(std::u16string_view key) const;

    std::vector<THashItemW*> Buckets;
    // Items live in one pool: a rebuild of an index of thousands of lines then
    // costs no allocation per item, and the deque keeps their addresses stable.
    std::deque<THashItemW> pool_;
};
