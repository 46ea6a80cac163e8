#pragma once
// Turns a message parsed by GMime into the plain parts TMimeMessage offers.
// Only message/ sources include this header.

#include "message/MimePart.h"

#include <string>
#include <vector>

typedef struct _GMimeMessage GMimeMessage;

struct TMimeTree {
    std::string ContentType;
    std::string CharSet;
    std::vector<std::string> Body;
    std::vector<TMimePart> Parts;
};

// Containers nested deeper than this are listed without their parts: real
// mail stays far below it, crafted mail cannot make the walk unbounded.
constexpr int MaxMimeDepth = 64;

TMimeTree ReadMimeTree(GMimeMessage* message);
