#pragma once
// Parameters of a structured MIME header value ("attachment; filename=a.txt")
// read from the value as written, so that the caller decides how names are
// decoded. Knows quoted strings and the RFC 2231 forms (name*=charset''%xx,
// name*0=, name*1*=, ...). Never throws; a broken value gives what can be read.

#include <optional>
#include <string>
#include <string_view>

struct TMimeHeaderParameter {
    // Quotes and escapes removed; for the RFC 2231 form the %xx are decoded
    // too and the bytes are in Charset.
    std::string Value;
    // Set only for the RFC 2231 form (possibly empty there: "name*=''abc").
    std::optional<std::string> Charset;
};

// The text before the first ";" outside quotes, trimmed: "attachment",
// "text/plain".
std::string HeaderValueBase(std::string_view value);

// The parameter called name (any case). The RFC 2231 form wins over the
// plain one when both are given.
std::optional<TMimeHeaderParameter> FindHeaderParameter(std::string_view value,
                                                        std::string_view name);
