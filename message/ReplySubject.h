#pragma once
// The subject of a reply: "Re: " before the answered subject, or the count
// of an "Re:" / "Re[n]:" it already carries raised by one. Any thread.

#include <string>

// "" -> "Re:", "Hello" -> "Re: Hello", "Re: Hello" -> "Re[2]: Hello",
// "re[9]:x" -> "Re[10]:x"; spaces before the subject are dropped first. A
// count that is not a decimal number above 1 ("Re[1]:", "Re[abc]:") is kept
// as text after a new "Re: ".
std::u16string ReplySubject(const std::u16string& subject);
