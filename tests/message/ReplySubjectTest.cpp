#include "message/ReplySubject.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(ReplySubject, FollowsTheRuleOfRepliesToReplies) {
    const struct {
        std::u16string answered;
        std::u16string reply;
    } cases[] = {
        {u"", u"Re:"},
        {u"Hello", u"Re: Hello"},
        {u"Hi", u"Re: Hi"},
        {u"Re: Hello", u"Re[2]: Hello"},
        {u"RE:Hello", u"Re[2]:Hello"},
        {u"Re[2]: Hello", u"Re[3]: Hello"},
        {u"re[9]:x", u"Re[10]:x"},
        {u"Re[1]: Hello", u"Re: Re[1]: Hello"},
        {u"Re[abc]: Hello", u"Re: Re[abc]: Hello"},
        {u"Re[]: Hello", u"Re: Re[]: Hello"},
        {u"Fwd: Hello", u"Re: Fwd: Hello"},
        {u"   Re: Hi", u"Re[2]: Hi"},
        // Exactly "Re:", and what is left after the spaces is short.
        {u"re:", u"Re[2]:"},
        {u"   ", u"Re: "},
        {u"  ab", u"Re: ab"},
        // Only the space character is dropped, and only in front.
        {u"\tRe: x", u"Re: \tRe: x"},
        // The first "]:" ends the count.
        {u"Re[3]: a]: b", u"Re[4]: a]: b"},
        {u"Re[12]:", u"Re[13]:"},
        // A count that is no plain decimal number, or too big for one.
        {u"Re[-5]: x", u"Re: Re[-5]: x"},
        {u"Re[ 5]: x", u"Re: Re[ 5]: x"},
        {u"Re[99999999999]: x", u"Re: Re[99999999999]: x"},
        {u"Re[2147483647]: x", u"Re[2147483648]: x"},
        {u"Re[5] x", u"Re: Re[5] x"},
        // Letters beyond ASCII are never taken for "re".
        {u"Rе: x", u"Re: Rе: x"},
        {u"Ответ: тест", u"Re: Ответ: тест"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(ReplySubject(c.answered)), U8(c.reply)) << U8(c.answered);
}
