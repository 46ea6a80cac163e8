// Checks the mail-server directory that ships in data/: it is the file made
// from its UTF-8 source, every domain leads to a complete server section, and
// every follow-up message it names has its texts in the shipped language file.

#include "config/MailServerDirectory.h"
#include "config/NewAccountProposals.h"
#include "core/MemIniFileW.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"

#include <QRegularExpression>
#include <QtTest>
#include <map>
#include <set>

namespace {

// Converts a UTF-16 standard string to a QString so it can be matched against the regular
// expression or put into a failure message.
QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// Gives the source-tree path of a file under data/ as UTF-16, the form that TMemIniFileW,
// TMailServerDirectory and TNewAccountProposals are built from.
std::u16string DataFile(const char* name) {
    return SourcePath(std::string("data/") + name).u16string();
}

} // namespace

class MailServersDataTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function, so the warning check is armed anew for every
    // slot.
    void init() { FailOnUnexpectedWarnings(); }

    // Builds the bytes MailServers.dat must hold from the UTF-8 source: a little-endian UTF-16
    // byte order mark, then every code unit low byte first, with LF turned into CRLF. For example,
    // "a\n" becomes FF FE 61 00 0D 00 0A 00.
    void shippedFileIsMadeFromItsSource() {
        const QString source =
            QString::fromUtf8(ReadFileBytes(SourcePath("data/MailServers.dat.txt")));
        QVERIFY(!source.isEmpty());
        // A CR already in the source would become CR CR LF after the replace below, so the source
        // must use bare LF only.
        QVERIFY(!source.contains(u'\r'));
        QString text = source;
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        std::string expected = "\xFF\xFE";
        // QString iterates UTF-16 code units, so a character outside the basic plane comes out as
        // two surrogates, four bytes in all.
        for (QChar c : text) {
            expected += static_cast<char>(c.unicode() & 0xFF);
            expected += static_cast<char>(c.unicode() >> 8);
        }
        QVERIFY2(ReadFileBytes(SourcePath("data/MailServers.dat")) == expected,
                 "data/MailServers.dat differs from its source; run scripts/gen-mailservers.sh");
    }

    void everyDomainLeadsToACompleteSection() {
        TMemIniFileW ini(DataFile("MailServers.dat"));
        TMemIniFileW language(DataFile("language.ini"));
        std::vector<std::u16string> domains;
        ini.ReadSection(u"Domains", domains);
        // Requiring at least ten entries keeps an empty or truncated [Domains] section from
        // passing every loop below vacuously.
        QVERIFY(domains.size() >= 10);

        // Lower-case labels of letters, digits and inner hyphens, at least two of them: "mail.ru"
        // matches, while "Mail.ru", "localhost" and "-a.ru" do not.
        const QRegularExpression host(
            QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
        std::set<QString> seenDomains;
        // Filled from the lookups below and used afterwards to require that every ServerN section
        // is named by some domain.
        std::map<int32_t, int> users; // section -> domains naming it
        TMailServerDirectory directory(DataFile("MailServers.dat"));
        for (const std::u16string& domain : domains) {
            const QString d = Q(domain);
            QVERIFY2(host.match(d).hasMatch(), qPrintable(d));
            // insert returns false in .second when the domain is already in the set, so a
            // duplicate line fails here.
            QVERIFY2(seenDomains.insert(d).second, qPrintable(d + " is listed twice"));
            // Looks up an address at the domain, as an account would. The number returned must be
            // positive and is the N of the ServerN section checked below.
            int32_t n = directory.Lookup(u"someone@" + domain);
            QVERIFY2(n > 0, qPrintable(d + " has no server section"));
            ++users[n];
        }

        std::vector<std::u16string> sections;
        ini.ReadSections(sections);
        for (const std::u16string& section : sections) {
            if (section == u"Domains")
                continue;
            const QString name = Q(section);
            QVERIFY2(name.startsWith(QStringLiteral("Server")), qPrintable(name));
            // mid(6) drops "Server", so "Server12" gives 12. A rest that is not a number gives 0,
            // and no domain can map to 0 because the lookup above required n > 0.
            const int32_t n = name.mid(6).toInt();
            QVERIFY2(users.count(n), qPrintable(name + " is named by no domain"));

            std::vector<std::u16string> keys;
            ini.ReadSection(section, keys);
            for (const std::u16string& key : keys) {
                // The full set of keys a server section may use; any other key, such as a
                // misspelling, fails the test.
                static const std::set<std::u16string> known = {
                    u"POPServer",  u"POPPort",  u"IMAPServer", u"IMAPPort",
                    u"SMTPServer", u"SMTPPort", u"SMTPAuth",   u"SSL",
                    u"TLS",        u"CutDN",    u"Info1",      u"Info2"};
                QVERIFY2(known.count(key), qPrintable(name + ": unknown key " + Q(key)));
            }
            // All three server names are required. A missing key reads as "" and fails the host
            // pattern.
            for (const char16_t* key : {u"POPServer", u"IMAPServer", u"SMTPServer"})
                QVERIFY2(host.match(Q(ini.ReadString(section, key, u""))).hasMatch(),
                         qPrintable(name + ": " + Q(key)));
            for (const char16_t* key : {u"POPPort", u"IMAPPort", u"SMTPPort"}) {
                const std::u16string port = ini.ReadString(section, key, u"");
                QVERIFY2(IsPortText(port) && PortValue(port) >= 1,
                         qPrintable(name + ": " + Q(key) + "=" + Q(port)));
            }
            // Defaulting to "0" allows these flags to be absent; a present value must be exactly 0
            // or 1.
            for (const char16_t* key : {u"SMTPAuth", u"SSL", u"TLS", u"CutDN"}) {
                const std::u16string value = ini.ReadString(section, key, u"0");
                QVERIFY2(value == u"0" || value == u"1", qPrintable(name + ": " + Q(key)));
            }
            // SSL and TLS are encryption from the first byte: they go with the
            // ports kept for it, and the plain ports go without.
            const bool ssl = ini.ReadBool(section, u"SSL", false);
            // Each comparison works both ways. With SSL=1 the ports must be 995 and 993, and with
            // SSL=0 they must be anything else. SMTP port 465 pairs with TLS in the same way.
            QCOMPARE(ini.ReadString(section, u"POPPort", u"") == u"995", ssl);
            QCOMPARE(ini.ReadString(section, u"IMAPPort", u"") == u"993", ssl);
            QCOMPARE(ini.ReadString(section, u"SMTPPort", u"") == u"465",
                     ini.ReadBool(section, u"TLS", false));
            // Info1 and Info2 name follow-up messages, and 0 or absent means none. For Info1=7,
            // the [Dialogs] section of language.ini must hold non-empty 7Capt, 7Txt1, 7Txt2 and
            // 7Txt3.
            for (const char16_t* key : {u"Info1", u"Info2"}) {
                const int32_t info = ini.ReadInteger(section, key, 0);
                QVERIFY2(info >= 0, qPrintable(name + ": " + Q(key)));
                if (info == 0)
                    continue;
                const std::u16string number = QString::number(info).toStdU16String();
                for (const char16_t* suffix : {u"Capt", u"Txt1", u"Txt2", u"Txt3"})
                    QVERIFY2(!language.ReadString(u"Dialogs", number + suffix, u"").empty(),
                             qPrintable(name + ": message " + Q(number) + " lacks " + Q(suffix)));
            }
        }
    }

    // The listed domains take their servers from the directory. bk.ru shares the mail.ru servers,
    // and the proposed user is the whole address except for yandex.ru, where it is the part before
    // the @.
    void proposalsComeFromTheDirectory() {
        TNewAccountProposals proposals(DataFile("MailServers.dat"));
        struct Case {
            const char16_t* addr;
            const char16_t *pop, *popPort, *smtp, *smtpPort, *user;
        } cases[] = {
            {u"ann@gmail.com", u"pop.gmail.com", u"995", u"smtp.gmail.com", u"465",
             u"ann@gmail.com"},
            {u"ann@yandex.ru", u"pop.yandex.ru", u"995", u"smtp.yandex.ru", u"465", u"ann"},
            {u"ann@bk.ru", u"pop.mail.ru", u"995", u"smtp.mail.ru", u"465", u"ann@bk.ru"},
            // Not listed: TLS from the first byte on the guessed server.
            {u"ann@hotmail.com", u"mail.hotmail.com", u"995", u"mail.hotmail.com", u"465",
             u"ann@hotmail.com"},
        };
        for (const Case& c : cases) {
            TServerFields f = proposals.ProposeServers(c.addr);
            QCOMPARE(Q(f.POPServer), Q(c.pop));
            QCOMPARE(Q(f.POPPort), Q(c.popPort));
            QCOMPARE(Q(f.SMTPServer), Q(c.smtp));
            QCOMPARE(Q(f.SMTPPort), Q(c.smtpPort));
            QCOMPARE(Q(proposals.ProposeUser(c.addr)), Q(c.user));
        }
    }

    // An unknown domain gets the proposed ports 995/993 and 465 with SSL and TLS set. Ports typed
    // over them turn both off, and TLSSeen stays false either way.
    void unknownDomainGetsTlsFromTheFirstByteOnTheProposedPorts() {
        TNewAccountProposals proposals(DataFile("MailServers.dat"));
        struct Case {
            const char16_t *protocol, *popPort, *smtpPort;
            bool ssl, tls;
        } cases[] = {
            {u"POP3", u"995", u"465", true, true},
            {u"IMAP", u"993", u"465", true, true},
            // Ports typed over the proposals: no TLS from the first byte.
            {u"POP3", u"110", u"587", false, false},
            {u"IMAP", u"995", u"25", false, false},
        };
        for (const Case& c : cases) {
            TWizardMailInput in;
            in.Addr = u"ann@unknown.example";
            in.Protocol = c.protocol;
            // Starts from the proposal for the unknown domain, then overwrites both ports as a
            // user editing the fields would.
            in.Servers = proposals.ProposeServers(in.Addr);
            in.Servers.POPPort = c.popPort;
            in.Servers.SMTPPort = c.smtpPort;
            const TAcnt a = proposals.MakeMailAccount(in).Acnt;
            QCOMPARE(a.SSL, c.ssl);
            QCOMPARE(a.TLS, c.tls);
            QVERIFY(!a.TLSSeen);
        }
        // The incoming port of an IMAP proposal is held in POPPort, as in the IMAP cases above.
        // After ApplyProtocol with 1 it must read 993.
        TServerFields imap = proposals.ProposeServers(u"ann@unknown.example");
        proposals.ApplyProtocol(1, u"ann@unknown.example", imap);
        QCOMPARE(Q(imap.POPPort), QStringLiteral("993"));
    }
};

// QTEST_MAIN supplies main() to run the slots. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(MailServersDataTest)
#include "MailServersDataTest.moc"
