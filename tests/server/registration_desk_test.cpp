// Registration without a network: the field rules, the captcha store and
// picture, the rate limits, the refilling buckets and the rate of places
// held and kept, the desk's checks in their order down to the account made
// in the store, what counts toward the desk's bounds, and the desk's
// records staying within their bounds whatever a peer varies.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "server/account_rules.h"
#include "server/account_store.h"
#include "server/captcha.h"
#include "server/captcha_image.h"
#include "server/password_hash.h"
#include "server/png_writer.h"
#include "server/rate_limit.h"
#include "server/refilling_buckets.h"
#include "server/reserved_rate.h"
#include "server/registration.h"

namespace {

// One input to a field rule, and whether the rule has to accept it.
struct RuleCase {
    const char* text;
    bool valid;
};

// Runs every case against the rule. A failure names the rule and the input, since one loop covers
// many inputs.
void ExpectRule(const std::function<bool(const std::string&)>& rule, const std::vector<RuleCase>& cases,
                const char* ruleName)
{
    for (const RuleCase& c : cases)
        EXPECT_EQ(rule(c.text), c.valid) << ruleName << ": \"" << c.text << "\"";
}

TEST(AccountRules, NamePasswordAndFieldRules)
{
    // Names are two to ten characters: Chinese characters or Latin letters with digits pass,
    // digits alone fail. A space, an underscore, an invalid UTF-8 byte, a Greek letter and a
    // fullwidth digit all fail.
    ExpectRule(IsValidRegisterName,
               {{"ab", true}, {"张三", true}, {"a1", true}, {"abcdefghij", true}, {"a", false},
                {"abcdefghijk", false}, {"12", false}, {"1234567890", false}, {"a b", false}, {"a_b", false},
                {"ab\xff", false}, {"Ωmega", false}, {"玩家１", false}},
               "name");
    // Built with an explicit length of 5, so the embedded NUL reaches the rule instead of ending
    // the text after "ab".
    EXPECT_FALSE(IsValidRegisterName(std::string("ab\0cd", 5)));
    // Passwords take six to twenty: 5 and 21 digits fail. ASCII punctuation passes; a space, a tab
    // and a fullwidth digit fail.
    ExpectRule(IsValidRegisterPassword,
               {{"abc123", true}, {"密码密码密码", true}, {"12345678901234567890", true}, {"12345", false},
                {"123456789012345678901", false}, {"abc 123", false}, {"abc-123", true}, {"p@ss.w0rd!", true},
                {"abc\t123", false}, {"abc１23", false}},
               "password");
    // Per these cases an e-mail needs a dot in the domain and a single @. An empty local part, an
    // empty label, a label starting with a hyphen, a space, or non-ASCII before the @ all fail.
    ExpectRule(IsValidEmail,
               {{"a@b.cn", true}, {"first.last+tag@mail-host.example.com", true}, {"a@b", false},
                {"@b.cn", false}, {"a@@b.cn", false}, {"a@b..cn", false}, {"a@-b.cn", false}, {"a b@c.cn", false},
                {"邮件@b.cn", false}},
               "e-mail");
    // Real names need at least two characters. A middle dot may join parts; a leading or doubled
    // space, or a digit, fails.
    ExpectRule(IsValidRealName,
               {{"王小明", true}, {"John Smith", true}, {"阿凡提·买买提", true}, {"王", false}, {" 王五", false},
                {"John  Smith", false}, {"王5", false}},
               "real name");
    // ID cards are 15 or 18 characters. Only the 18-character form may end in X, and only an
    // upper-case X in the last place; 16 digits fail.
    ExpectRule(IsValidIdCard,
               {{"110101900101123", true}, {"110101199001011234", true}, {"11010119900101123X", true},
                {"11010119900101123x", false}, {"1101011990010112X4", false}, {"1101011990010112", false}},
               "ID card");
    // Phones are digits only: 8 and 11 digits pass, while 7 digits, 21 digits and hyphens fail.
    ExpectRule(IsValidPhone,
               {{"13800138000", true}, {"12345678", true}, {"1234567", false}, {"123456789012345678901", false},
                {"138-0013-8000", false}},
               "phone");
    // Question and answer are both optional, but an answer needs a question. A line break in the
    // answer fails, and so do 31 characters.
    EXPECT_TRUE(IsValidSecurityAnswer("", ""));
    EXPECT_TRUE(IsValidSecurityAnswer("您最喜爱的书是什么?", "红楼梦"));
    EXPECT_FALSE(IsValidSecurityAnswer("", "红楼梦"));
    EXPECT_FALSE(IsValidSecurityAnswer("q", "a\nb"));
    EXPECT_FALSE(IsValidSecurityAnswer("q", std::string(31, 'a')));
}

TEST(CaptchaPicture, SmallPalettePngOfTheCaptchasSize)
{
    // The second argument seeds the picture's noise, so the same text with another seed gives
    // other bytes.
    const std::vector<uint8_t> png = DrawCaptcha("ACE79", 12345);
    ASSERT_FALSE(png.empty());
    EXPECT_LT(png.size(), 4096u);
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    // IHDR: width and height big-endian after the chunk length and type.
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], CAPTCHA_WIDTH);
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], CAPTCHA_HEIGHT);
    EXPECT_NE(DrawCaptcha("ACE79", 54321), png);  // the seed moves the noise

    // Only texts of four or five characters are drawn, matching the answer lengths that
    // NewCaptchaAnswer gives in the store test.
    EXPECT_TRUE(DrawCaptcha("ACE", 1).empty());
    EXPECT_TRUE(DrawCaptcha("ACE790", 1).empty());
    EXPECT_TRUE(DrawCaptcha("AB12", 1).empty());  // look-alikes are not drawn
    // Two pixels with a one-colour palette: pixel index 1 has no colour, and the encoder gives
    // nothing.
    EXPECT_TRUE(EncodePalettePng(2, 1, {{0, 0, 0}}, {0, 1}).empty());
}

TEST(CaptchaStore, SingleUseBoundToItsAddressAndLifetime)
{
    // Lifetime 1000 ms and room for three, as the spends at 10 and 1000 and the four issues at
    // 2000 below show.
    CCaptchaStore store(1000, 3);
    for (int i = 0; i < 50; ++i) {
        const std::string answer = NewCaptchaAnswer();
        EXPECT_GE(answer.size(), 4u);
        EXPECT_LE(answer.size(), 5u);
        EXPECT_EQ(answer.find_first_not_of(CAPTCHA_ALPHABET), std::string::npos);
    }
    const IssuedCaptcha first = store.Issue("10.0.0.1", 0);
    EXPECT_NE(first.id, 0u);
    // PeekAnswer reads the answer without spending it; it is dereferenced directly because the
    // captcha was just issued.
    const std::string answer = *store.PeekAnswer(first.id);
    std::string lower = answer;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matching ignores letter case: the lower-cased text passes and spends the captcha.
    EXPECT_TRUE(store.Spend(first.id, "10.0.0.1", lower, 10));
    EXPECT_FALSE(store.Spend(first.id, "10.0.0.1", answer, 10)) << "reused";

    const IssuedCaptcha wrong = store.Issue("10.0.0.1", 0);
    EXPECT_FALSE(store.Spend(wrong.id, "10.0.0.1", "????", 10));
    EXPECT_FALSE(store.PeekAnswer(wrong.id)) << "a wrong answer spends it too";

    const IssuedCaptcha other = store.Issue("10.0.0.1", 0);
    // A captcha answered from an address other than the one it was issued to is refused.
    EXPECT_FALSE(store.Spend(other.id, "10.0.0.2", *store.PeekAnswer(other.id), 10)) << "other address";

    const IssuedCaptcha late = store.Issue("10.0.0.1", 0);
    // Issued at 0 and spent at 1000: the lifetime has run out at exactly that point.
    EXPECT_FALSE(store.Spend(late.id, "10.0.0.1", *store.PeekAnswer(late.id), 1000)) << "expired";

    // Capacity, all at one address: its oldest go first; expired ones are
    // dropped as new come.
    const IssuedCaptcha a = store.Issue("x", 2000), b = store.Issue("x", 2000), c = store.Issue("x", 2000);
    const IssuedCaptcha d = store.Issue("x", 2000);
    EXPECT_FALSE(store.PeekAnswer(a.id));
    EXPECT_TRUE(store.PeekAnswer(b.id) && store.PeekAnswer(c.id) && store.PeekAnswer(d.id));
    // Issued at 5000, the three from 2000 are 3000 ms old and go, as do all older ones, so only
    // the new captcha remains.
    store.Issue("x", 5000);
    EXPECT_EQ(store.Size(), 1u);
}

TEST(CaptchaStore, AFullStoreDropsFromTheAddressHoldingTheMost)
{
    // Room for four in all and for three per address.
    CCaptchaStore store(1000, 4, 3);
    const IssuedCaptcha user = store.Issue("user", 0);
    std::vector<IssuedCaptcha> flood;
    for (int i = 0; i < 5; ++i)
        flood.push_back(store.Issue("flood", 0));
    EXPECT_EQ(store.HeldBy("flood"), 3u) << "an address within its own bound, its oldest going first";
    EXPECT_FALSE(store.PeekAnswer(flood[1].id));
    EXPECT_TRUE(store.PeekAnswer(flood[2].id));
    // Trace: the store is full with one for user and three for flood. Each issue for other drops
    // one from the address holding the most, so flood empties first and other stops at its own
    // three. User's one keeps the fourth place.
    for (int i = 0; i < 20; ++i)
        store.Issue("other", 1);
    EXPECT_EQ(store.Size(), 4u);
    EXPECT_EQ(store.HeldBy("user"), 1u);
    EXPECT_TRUE(store.Spend(user.id, "user", *store.PeekAnswer(user.id), 2));

    // Every address holding one: those asking drop their own.
    CCaptchaStore even(1000, 4, 3);
    const IssuedCaptcha held = even.Issue("user", 0);
    for (int round = 0; round < 10; ++round)
        for (const char* other : {"o1", "o2", "o3"})
            even.Issue(other, 0);
    EXPECT_TRUE(even.PeekAnswer(held.id)) << "fewer other addresses than the store holds captchas";
    EXPECT_EQ(even.Size(), 4u);
    // At 1000 the four issued at 0 have expired and go before the new one is stored.
    even.Issue("late", 1000);
    EXPECT_EQ(even.Size(), 1u) << "the expired ones went";
}

TEST(RateLimit, AtMostTheMaximumWithinTheWindow)
{
    // Two per key within 1000 ms. The window is open at its end, so at 1000 the allow from 0 has
    // left it.
    CRateLimit limit(2, 1000);
    EXPECT_TRUE(limit.Allow("a", 0));
    EXPECT_TRUE(limit.Allow("a", 10));
    EXPECT_FALSE(limit.Allow("a", 20));
    EXPECT_TRUE(limit.Allow("b", 20)) << "keys apart";
    EXPECT_FALSE(limit.Allow("a", 999));
    EXPECT_TRUE(limit.Allow("a", 1000)) << "the first left the window";
    // WouldAllow asks the same question: at 1005 the allows at 10 and 1000 fill the window.
    EXPECT_FALSE(limit.WouldAllow("a", 1005));
}

TEST(RefillingBuckets, ABurstThenOneARefillAndARefusalTakesNothing)
{
    // A burst of three tokens, one more every 100 ms, and records for at most two keys.
    CRefillingBuckets buckets(3, 100, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(buckets.Take("a", 0)) << i;
    EXPECT_FALSE(buckets.Take("a", 0));
    EXPECT_TRUE(buckets.Take("b", 0)) << "keys apart";
    // Refusals between 1 and 99 take nothing and do not push the refill back.
    for (int64_t t = 1; t < 100; t += 7)
        EXPECT_FALSE(buckets.Take("a", t)) << "refused at " << t;
    EXPECT_TRUE(buckets.Take("a", 100)) << "one refill after the last token, however often it was refused";
    // The token from 100 was used; the next comes 100 ms later, at 200.
    EXPECT_FALSE(buckets.Take("a", 150));
    EXPECT_TRUE(buckets.Take("a", 200));

    // A bucket full again is forgotten; a new key beyond the bound takes the
    // place of the one used longest ago, which then reads full.
    EXPECT_EQ(buckets.Size(), 1u) << "b's bucket is full again";
    EXPECT_TRUE(buckets.Take("c", 200));
    EXPECT_TRUE(buckets.Take("d", 200));
    // c and d at 200 make three keys over the bound of two. a, last used at 200 before c, gives
    // its place to d.
    EXPECT_EQ(buckets.Size(), 2u) << "d took the place of a";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(buckets.Take("a", 200)) << "a forgotten at the bound reads full " << i;
    // By 1000 every other bucket has refilled and been forgotten.
    EXPECT_TRUE(buckets.Take("z", 1000));
    EXPECT_EQ(buckets.Size(), 1u);
    // A burst of zero never grants a token.
    EXPECT_FALSE(CRefillingBuckets(0, 100, 2).Take("a", 0));
}

TEST(ReservedRate, HeldPlacesCountUntilKeptOrGivenBack)
{
    // Two places per key within 1000 ms and records for four keys; a held place counts like a kept
    // one.
    CReservedRate rate(2, 1000, 4);
    ASSERT_TRUE(rate.HasPlace("a", 0));
    rate.Hold("a", 0);
    ASSERT_TRUE(rate.HasPlace("a", 0));
    rate.Hold("a", 0);
    EXPECT_FALSE(rate.HasPlace("a", 0)) << "two held";
    rate.GiveBack("a");
    EXPECT_TRUE(rate.HasPlace("a", 10)) << "one given back";
    rate.Hold("a", 10);
    // Keep turns one held place into one kept at that time, so the places are kept at 20 and 30.
    rate.Keep("a", 20);
    rate.Keep("a", 30);
    EXPECT_FALSE(rate.HasPlace("a", 1019)) << "two kept";
    // 1020 - 20 = 1000, so the place kept at 20 has left the window, leaving one of two.
    EXPECT_TRUE(rate.HasPlace("a", 1020)) << "the first left the window";
    rate.GiveBack("a");
    rate.Keep("a", 1020);
    // With nothing held, GiveBack and Keep change nothing; the place kept at 30 is still the only
    // one counted.
    EXPECT_TRUE(rate.HasPlace("a", 1020)) << "nothing held: nothing to give back or keep";
    EXPECT_TRUE(rate.HasPlace("b", 0));
    rate.Hold("b", 0);
    rate.GiveBack("b");
    // b's record, emptied by its give-back, is removed, leaving only a's.
    EXPECT_EQ(rate.Size(), 1u) << "a record with nothing held or kept goes";
    EXPECT_FALSE(CReservedRate(0, 1000, 4).HasPlace("a", 0));
}

TEST(ReservedRate, RecordsStayWithinTheirBoundAndNoneIsDroppedForANewKey)
{
    const size_t bound = 64;
    // One place per key and records for at most 64 keys.
    CReservedRate rate(1, 1000, bound);
    size_t placed = 0;
    // Every key is new and times stay below 200 ms, well inside the 1000 ms window, so no record
    // expires during the loop. Odd keys keep their place; even keys only hold it.
    for (int i = 0; i < 20000; ++i) {
        const std::string key = "k" + std::to_string(i);
        if (!rate.HasPlace(key, i / 100))
            continue;
        ++placed;
        rate.Hold(key, i / 100);
        if (i % 2 != 0)
            rate.Keep(key, i / 100);
        ASSERT_LE(rate.Size(), bound);
    }
    // Only k0 to k63 got a place. Once 64 records exist, a new key is refused instead of pushing
    // out an older record.
    EXPECT_EQ(placed, bound) << "new keys wait for a place";
    // k0 still holds its one place, so it has none left.
    EXPECT_FALSE(rate.HasPlace("k0", 200)) << "a key with a record keeps what it had";
    rate.GiveBack("k0");
    // Giving back k0's held place removes its record, which makes room for one new key.
    EXPECT_TRUE(rate.HasPlace("new", 200)) << "a place given back";
    rate.Hold("new", 200);
    EXPECT_FALSE(rate.HasPlace("newer", 200));
    // Places kept at time 0 are gone by 1200, and their records with them.
    EXPECT_TRUE(rate.HasPlace("newer", 1200)) << "the kept ones left their window";
    EXPECT_LE(rate.Size(), bound);
}

class RegistrationDeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string;
        // each test gets its own folder and database.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessoran-register-XXXXXX").string();
        m_Folder = mkdtemp(pattern.data());
        std::string error;
        ASSERT_TRUE(m_Store.Open(m_Folder + "/accounts.sqlite", error)) << error;
        // An existing account serves as a known referrer and as a name already taken.
        ASSERT_EQ(m_Store.AddAccount("老会员", "oldpassword", 1000), AccountChange::Done);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // Every call draws a captcha picture for address through the desk, and so takes from that
    // address's picture bucket. The answer is read back from the store, and is empty when the
    // picture was refused.
    qnp::CReqRegister ValidRequest(CRegistrationDesk& desk, const std::string& address = "10.0.0.1")
    {
        qnp::CReqRegister request;
        request.userName = "新玩家";
        request.password = "Secret99";
        request.email = "player@example.cn";
        request.sex = 1;
        request.question = "您最喜爱的书是什么?";
        request.answer = "红楼梦";
        request.realName = "王小明";
        request.idCard = "11010119900101123X";
        request.phone = "13800138000";
        request.referrer = "老会员";
        request.machineId = "0123456789abcdef0123456789abcdef";
        qnp::CRespGVC captcha = desk.AnswerCaptchaRequest(address, m_Now);
        request.captchaId = captcha.captchaId;
        request.captchaText = desk.Captchas().PeekAnswer(captcha.captchaId).value_or("");
        return request;
    }

    uint8_t Check(CRegistrationDesk& desk, const qnp::CReqRegister& request, const std::string& address = "10.0.0.1")
    {
        // The desk's refusal text is dropped; only the verdict is compared.
        std::string text;
        return desk.Check(request, address, m_Now, text);
    }
    // ValidRequest with a name and phone no other has had.
    qnp::CReqRegister FreshRequest(CRegistrationDesk& desk, const std::string& address = "10.0.0.1")
    {
        qnp::CReqRegister request = ValidRequest(desk, address);
        // The counter gives unique names and phones: the first call gets a name ending in 1 and
        // the phone 13900000001.
        request.userName = "玩家" + std::to_string(++m_Fresh);
        request.phone = std::to_string(13900000000 + m_Fresh);
        return request;
    }
    // Check, and when it passes Create: the account made or the verdict.
    uint8_t Register(CRegistrationDesk& desk, const qnp::CReqRegister& request, const std::string& address = "10.0.0.1")
    {
        const uint8_t verdict = Check(desk, request, address);
        if (verdict != REGISTER_OK)
            return verdict;
        // Hashes the password with one iteration and passes no security-answer hash; the result is
        // Create's verdict.
        return desk.Create(request, HashPassword(request.password, 1), std::nullopt, address, m_Now);
    }

    std::string m_Folder;
    CAccountStore m_Store;
    // Time in ms, moved forward only by the tests themselves.
    int64_t m_Now = 1000000;
    int m_Fresh = 0;
};

TEST_F(RegistrationDeskTest, EveryRefusalInItsOrder)
{
    RegistrationLimits roomy;
    // Limits high enough that fifteen checks from one address and machine are never refused for
    // rate.
    roomy.registrationsPerAddress = roomy.registrationsPerMachine = 100;
    CRegistrationDesk desk(m_Store, roomy);
    struct Case {
        const char* name;
        std::function<void(qnp::CReqRegister&)> change;
        uint8_t verdict;
    };
    // Cases that change two fields show which check comes first. An empty captcha text with a bad
    // name gives the captcha verdict, a taken name with a bad password gives the name verdict, and
    // a bad phone with an unknown referrer gives the phone verdict.
    const std::vector<Case> cases = {
        {"wrong captcha", [](qnp::CReqRegister& r) { r.captchaText = "????"; }, REGISTER_BAD_CAPTCHA},
        {"unknown captcha id", [](qnp::CReqRegister& r) { r.captchaId ^= 1; }, REGISTER_BAD_CAPTCHA},
        {"captcha before the name", [](qnp::CReqRegister& r) { r.captchaText.clear(), r.userName = "1"; },
         REGISTER_BAD_CAPTCHA},
        {"digits-only name", [](qnp::CReqRegister& r) { r.userName = "12345"; }, REGISTER_BAD_NAME},
        {"name taken", [](qnp::CReqRegister& r) { r.userName = "老会员"; }, REGISTER_NAME_TAKEN},
        {"name before password", [](qnp::CReqRegister& r) { r.userName = "老会员", r.password = "x"; },
         REGISTER_NAME_TAKEN},
        {"password characters", [](qnp::CReqRegister& r) { r.password = "pass word"; }, REGISTER_BAD_PASSWORD},
        {"e-mail", [](qnp::CReqRegister& r) { r.email = "player@"; }, REGISTER_BAD_EMAIL},
        {"answer", [](qnp::CReqRegister& r) { r.question.clear(); }, REGISTER_BAD_ANSWER},
        {"real name", [](qnp::CReqRegister& r) { r.realName = "王"; }, REGISTER_BAD_REAL_NAME},
        {"ID card", [](qnp::CReqRegister& r) { r.idCard = "1101011990010112"; }, REGISTER_BAD_ID_CARD},
        {"phone", [](qnp::CReqRegister& r) { r.phone = "1380013"; }, REGISTER_BAD_PHONE},
        {"referrer", [](qnp::CReqRegister& r) { r.referrer = "无此人"; }, REGISTER_UNKNOWN_REFERRER},
        {"phone before referrer", [](qnp::CReqRegister& r) { r.phone = "x", r.referrer = "无此人"; },
         REGISTER_BAD_PHONE},
        {"no referrer is fine", [](qnp::CReqRegister& r) { r.referrer.clear(); }, REGISTER_OK},
    };
    for (const Case& c : cases) {
        qnp::CReqRegister request = ValidRequest(desk);
        c.change(request);
        EXPECT_EQ(Check(desk, request), c.verdict) << c.name;
        // Every check here spends its captcha, the passing one included.
        EXPECT_FALSE(desk.Captchas().PeekAnswer(request.captchaId)) << c.name << ": the captcha is spent";
        m_Now += 1;
    }
}

TEST_F(RegistrationDeskTest, AccountIsMadeWithHashesAndThePhoneIsTakenAfterwards)
{
    CRegistrationDesk desk(m_Store);
    const qnp::CReqRegister request = ValidRequest(desk);
    ASSERT_EQ(Check(desk, request), REGISTER_OK);
    // Check passed, so Create stores the account with the given password and answer hashes.
    ASSERT_EQ(desk.Create(request, HashPassword(request.password, 1000), HashPassword(request.answer, 1000),
                          "10.0.0.1", m_Now),
              REGISTER_OK);
    std::optional<AccountRecord> account = m_Store.FindAccount("新玩家");
    ASSERT_TRUE(account);
    EXPECT_TRUE(VerifyPassword("Secret99", account->password));
    EXPECT_EQ(account->record.sex, 1);
    EXPECT_TRUE(m_Store.IsPhoneRegistered("13800138000"));
    // Made meanwhile by another registration: the phone is looked at again,
    // and the store refuses a taken name.
    EXPECT_EQ(desk.Create(request, HashPassword("x", 1), std::nullopt, "10.0.0.1", m_Now), REGISTER_PHONE_TAKEN);
    // Same name with a fresh phone: it passes the phone check in Create and is refused by the
    // store for its name.
    qnp::CReqRegister sameName = request;
    sameName.phone = "13900139000";
    EXPECT_EQ(desk.Create(sameName, HashPassword("x", 1), std::nullopt, "10.0.0.1", m_Now), REGISTER_NAME_TAKEN);
    EXPECT_FALSE(m_Store.IsPhoneRegistered("13900139000")) << "nothing of the refused one stays";

    // A new name with the now-registered phone is refused already at Check.
    qnp::CReqRegister second = ValidRequest(desk);
    second.userName = "第二位";
    EXPECT_EQ(Check(desk, second), REGISTER_PHONE_TAKEN);
}

TEST_F(RegistrationDeskTest, DatabaseFailureGives11AndLeavesNoHalfAccount)
{
    CRegistrationDesk desk(m_Store);
    const qnp::CReqRegister request = ValidRequest(desk);
    ASSERT_EQ(Check(desk, request), REGISTER_OK);
    // The registration records' table goes away behind the store's back.
    sqlite3* other = nullptr;
    // A second connection changes the database file beneath the store's own open connection.
    ASSERT_EQ(sqlite3_open((m_Folder + "/accounts.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE registrations", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Create fails with the database verdict, and the account insert is rolled back together with
    // the failed registration record.
    EXPECT_EQ(desk.Create(request, HashPassword(request.password, 1000), std::nullopt, "10.0.0.1", m_Now),
              REGISTER_DATABASE_ERROR);
    EXPECT_FALSE(m_Store.FindAccount(request.userName)) << "the account went back with its record";
}

TEST_F(RegistrationDeskTest, BannedAddressOrMachineGets98InUtf16)
{
    CRegistrationDesk desk(m_Store);
    // A banned machine id is refused with the text verdict, the message itself going into text.
    ASSERT_EQ(m_Store.SetBanned(BanKind::Machine, "0123456789abcdef0123456789abcdef", true), BanChange::Done);
    std::string text;
    const qnp::CReqRegister request = ValidRequest(desk);
    EXPECT_EQ(desk.Check(request, "10.0.0.1", m_Now, text), REGISTER_TEXT);
    // The text is the banned message in UTF-16LE with a two-byte terminator: an even length,
    // ending in two zero bytes, within the reply's text limit.
    EXPECT_EQ(text, Utf16LeWithTerminator(REGISTER_TEXT_BANNED));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), std::string(2, '\0'));
    EXPECT_EQ(text.size() % 2, 0u);
    EXPECT_LE(text.size(), qnp::CRespRegister::MAX_TEXT);
    ASSERT_EQ(m_Store.SetBanned(BanKind::Machine, "0123456789abcdef0123456789abcdef", false), BanChange::Done);
    // A banned address gives the same verdict with some text.
    ASSERT_EQ(m_Store.SetBanned(BanKind::Address, "10.0.0.9", true), BanChange::Done);
    text.clear();
    EXPECT_EQ(desk.Check(ValidRequest(desk, "10.0.0.9"), "10.0.0.9", m_Now, text), REGISTER_TEXT);
    EXPECT_FALSE(text.empty());
}

TEST_F(RegistrationDeskTest, LimitsBitePerAddressPerMachineAndForPictures)
{
    // Three pictures at once, refilling one a second; two registrations per address and one per
    // machine.
    RegistrationLimits limits;
    limits.picturesAtOnce = 3;
    limits.pictureRefillMs = 1000;
    limits.registrationsPerAddress = 2;
    limits.registrationsPerMachine = 1;
    CRegistrationDesk desk(m_Store, limits);

    // Registrations made: one a machine, two an address.
    EXPECT_EQ(Register(desk, FreshRequest(desk)), REGISTER_OK);
    qnp::CReqRegister request = FreshRequest(desk);
    EXPECT_EQ(Check(desk, request), REGISTER_BUSY) << "second from the same machine";
    // The machine's limit refuses before the captcha is checked, so the captcha stays unspent.
    EXPECT_TRUE(desk.Captchas().PeekAnswer(request.captchaId)) << "a refusal by rate spends no captcha";
    request.machineId = "ffffffffffffffffffffffffffffffff";
    EXPECT_EQ(Register(desk, request), REGISTER_OK) << "another machine from the same address";
    request = FreshRequest(desk, "10.0.0.2");
    request.machineId = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";
    EXPECT_EQ(Register(desk, request, "10.0.0.2"), REGISTER_OK) << "the address's limit is its own";
    m_Now += limits.pictureRefillMs;
    request = FreshRequest(desk);
    request.machineId = "dddddddddddddddddddddddddddddddd";
    EXPECT_EQ(Check(desk, request), REGISTER_BUSY) << "a third from the address";

    // Pictures, at an address of their own: a burst, then one a refill,
    // whatever was asked between; other addresses untouched.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(desk.AnswerCaptchaRequest("10.0.0.3", m_Now).length, 0) << i;
    // During the 50 ms after the burst every request gets an empty picture and id 0, and these
    // refusals do not delay the refill.
    for (int i = 0; i < 50; ++i) {
        const qnp::CRespGVC refused = desk.AnswerCaptchaRequest("10.0.0.3", m_Now + i);
        EXPECT_EQ(refused.length, 0) << "beyond the burst";
        EXPECT_EQ(refused.captchaId, 0u);
    }
    EXPECT_NE(desk.AnswerCaptchaRequest("10.0.0.4", m_Now).length, 0) << "another address";
    // One refill period later exactly one picture is granted, and the next is refused.
    EXPECT_NE(desk.AnswerCaptchaRequest("10.0.0.3", m_Now + limits.pictureRefillMs).length, 0) << "one refill on";
    EXPECT_EQ(desk.AnswerCaptchaRequest("10.0.0.3", m_Now + limits.pictureRefillMs).length, 0);

    // After the window everything comes back.
    m_Now += limits.registrationWindowMs;
    // Past the window the registrations made no longer count, and a new one is made.
    EXPECT_EQ(Register(desk, FreshRequest(desk)), REGISTER_OK);
}

TEST_F(RegistrationDeskTest, TheAddressesOfAnIPv6Slash64ShareOneOriginsLimits)
{
    RegistrationLimits limits;
    limits.picturesAtOnce = 3;
    // A refill of an hour means the picture bucket gets nothing back during the test.
    limits.pictureRefillMs = 60 * 60 * 1000;
    limits.registrationsPerAddress = 1;
    limits.registrationsPerMachine = 100;
    CRegistrationDesk desk(m_Store, limits);
    // Appending ":1" gives 2001:db8:1:2::1 and so on; every address built here shares the /64
    // 2001:db8:1:2.
    const std::string net = "2001:db8:1:2:";

    // A captcha drawn at one address of the /64 is answered from another.
    EXPECT_EQ(Register(desk, FreshRequest(desk, net + ":1"), net + ":2"), REGISTER_OK);
    // The registrations made count for the /64.
    EXPECT_EQ(Check(desk, FreshRequest(desk, net + ":3"), net + "a8f3:11ff:fe00:77"), REGISTER_BUSY);
    // So do the pictures: two drawn above, one left for the whole /64.
    EXPECT_NE(desk.AnswerCaptchaRequest(net + ":4", m_Now).length, 0);
    // The bucket of three is now empty for every address of the /64.
    EXPECT_EQ(desk.AnswerCaptchaRequest(net + ":5", m_Now).length, 0);
    // The next /64 is an origin of its own.
    EXPECT_EQ(Register(desk, FreshRequest(desk, "2001:db8:1:3::1"), "2001:db8:1:3::1"), REGISTER_OK);
}

TEST_F(RegistrationDeskTest, RefusalsCountNowhereAndAWrongCaptchaIsAlways13)
{
    RegistrationLimits limits;
    // Plenty of pictures, but one registration per address and machine, so any refusal that
    // counted would show in the final checks.
    limits.picturesAtOnce = 1000;
    limits.registrationsPerAddress = limits.registrationsPerMachine = 1;
    CRegistrationDesk desk(m_Store, limits);
    const std::string banned = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    ASSERT_EQ(m_Store.SetBanned(BanKind::Machine, banned, true), BanChange::Done);
    struct Case {
        const char* name;
        std::function<void(qnp::CReqRegister&)> change;
        uint8_t verdict;
    };
    const std::vector<Case> cases = {
        {"no captcha", [](qnp::CReqRegister& r) { r.captchaId = 0, r.captchaText.clear(); }, REGISTER_BAD_CAPTCHA},
        {"wrong captcha", [](qnp::CReqRegister& r) { r.captchaText = "????"; }, REGISTER_BAD_CAPTCHA},
        {"unknown captcha id", [](qnp::CReqRegister& r) { r.captchaId ^= 1; }, REGISTER_BAD_CAPTCHA},
        {"a field", [](qnp::CReqRegister& r) { r.userName = "老会员"; }, REGISTER_NAME_TAKEN},
        {"banned machine", [&](qnp::CReqRegister& r) { r.machineId = banned; }, REGISTER_TEXT},
    };
    // Twenty rounds of each refusal. Had any of them counted as a registration, the final valid
    // check would be refused for rate.
    for (int round = 0; round < 20; ++round) {
        for (const Case& c : cases) {
            qnp::CReqRegister request = ValidRequest(desk);
            c.change(request);
            ASSERT_EQ(Check(desk, request), c.verdict) << c.name << ", round " << round;
        }
    }
    EXPECT_EQ(desk.Records(), 1 + desk.Captchas().Size()) << "the address's picture bucket and captchas alone";
    qnp::CReqRegister mistyped = ValidRequest(desk);
    mistyped.captchaText = "????";
    EXPECT_EQ(Check(desk, mistyped), REGISTER_BAD_CAPTCHA);
    // A mistyped answer spends the captcha, so the same request fails again.
    EXPECT_EQ(Check(desk, mistyped), REGISTER_BAD_CAPTCHA) << "used";
    qnp::CReqRegister late = ValidRequest(desk);
    // Exactly one lifetime later the captcha has expired.
    m_Now += CAPTCHA_LIFETIME_MS;
    EXPECT_EQ(Check(desk, late), REGISTER_BAD_CAPTCHA) << "expired";
    EXPECT_EQ(Check(desk, ValidRequest(desk)), REGISTER_OK);
    // The passing check holds the single place until Create or GiveBackPlace, so the next valid
    // check is refused for rate.
    EXPECT_EQ(Check(desk, ValidRequest(desk)), REGISTER_BUSY) << "the place held for the one checked";
}

TEST_F(RegistrationDeskTest, ARegistrationThatMadeNoAccountGivesItsPlaceBack)
{
    RegistrationLimits limits;
    // One place per address and machine, so a place not given back would make the next case's
    // check fail.
    limits.registrationsPerAddress = limits.registrationsPerMachine = 1;
    CRegistrationDesk desk(m_Store, limits);
    // What ends a checked registration without an account, and its verdict
    // (none for hashes refused or dropped: the handler answers 12 or no one).
    struct Case {
        const char* name;
        std::function<uint8_t(const qnp::CReqRegister&)> end;
        uint8_t verdict;
    };
    auto create = [&](const qnp::CReqRegister& request) {
        return desk.Create(request, HashPassword(request.password, 1), std::nullopt, "10.0.0.1", m_Now);
    };
    const std::vector<Case> cases = {
        {"hashes refused or dropped",
         [&](const qnp::CReqRegister& request) {
             // Ends without Create: the place goes back directly through the desk.
             desk.GiveBackPlace("10.0.0.1", request.machineId);
             return REGISTER_BUSY;
         },
         REGISTER_BUSY},
        {"name taken meanwhile",
         [&](const qnp::CReqRegister& request) {
             // The name goes straight into the store, so Create finds it taken.
             EXPECT_EQ(m_Store.AddAccount(request.userName, "other", 1), AccountChange::Done);
             return create(request);
         },
         REGISTER_NAME_TAKEN},
        {"phone taken meanwhile",
         [&](const qnp::CReqRegister& request) {
             // Another registration, from its own address and machine, takes the phone first.
             qnp::CReqRegister other = FreshRequest(desk, "10.0.0.2");
             other.phone = request.phone;
             other.machineId = "cccccccccccccccccccccccccccccccc";
             EXPECT_EQ(Check(desk, other, "10.0.0.2"), REGISTER_OK);
             EXPECT_EQ(desk.Create(other, HashPassword("x", 1), std::nullopt, "10.0.0.2", m_Now), REGISTER_OK);
             return create(request);
         },
         REGISTER_PHONE_TAKEN},
        {"database failure",
         [&](const qnp::CReqRegister& request) {
             sqlite3* other = nullptr;
             EXPECT_EQ(sqlite3_open((m_Folder + "/accounts.sqlite").c_str(), &other), SQLITE_OK);
             // The table is renamed away so that Create fails, then renamed back so the later
             // cases and final checks find it.
             EXPECT_EQ(sqlite3_exec(other, "ALTER TABLE registrations RENAME TO away", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(other);
             const uint8_t verdict = create(request);
             EXPECT_EQ(sqlite3_open((m_Folder + "/accounts.sqlite").c_str(), &other), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(other, "ALTER TABLE away RENAME TO registrations", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(other);
             return verdict;
         },
         REGISTER_DATABASE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qnp::CReqRegister request = FreshRequest(desk);
        ASSERT_EQ(Check(desk, request), REGISTER_OK);
        // While one checked request waits, the next from the same address and machine is refused.
        EXPECT_EQ(Check(desk, FreshRequest(desk)), REGISTER_BUSY) << "held while it is hashed";
        EXPECT_EQ(c.end(request), c.verdict);
    }
    // Every place came back: the next one is made, and spends it.
    EXPECT_EQ(Register(desk, FreshRequest(desk)), REGISTER_OK);
    // The one registration made now fills the limit of one.
    EXPECT_EQ(Check(desk, FreshRequest(desk)), REGISTER_BUSY) << "the one made spent the rate";
}

// A peer varying addresses and machine ids, banned or not, among thousands
// of requests: each record set of the desk stays within its bound.
TEST_F(RegistrationDeskTest, EveryRecordSetStaysWithinItsBoundWhateverAPeerVaries)
{
    RegistrationLimits limits;
    // Record sets and held captchas are bounded at 64 each.
    limits.records = 64;
    limits.captchasHeld = 64;
    CRegistrationDesk desk(m_Store, limits);
    const size_t bound = 4 * 64;  // buckets, captchas, made per address and per machine

    ASSERT_EQ(m_Store.SetBanned(BanKind::Address, "10.9.9.9", true), BanChange::Done);
    qnp::CReqRegister banned = ValidRequest(desk, "10.9.9.9");
    // Each request from the banned address varies only the machine id; the ban refuses it every
    // time.
    for (int i = 0; i < 20000; ++i) {
        banned.machineId = "m" + std::to_string(i);
        std::string text;
        ASSERT_EQ(desk.Check(banned, "10.9.9.9", m_Now, text), REGISTER_TEXT) << i;
    }
    // Only the one picture drawn for the banned address stays, at most two records.
    EXPECT_LE(desk.Records(), 2u) << "a banned address's requests leave nothing";

    // Pictures from ever new addresses; registrations held from them, each
    // with a machine id of its own, never given back.
    size_t held = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string address = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        qnp::CReqRegister request = ValidRequest(desk, address);
        request.machineId = "n" + std::to_string(i);
        // A passing check holds a place that is never given back.
        held += Check(desk, request, address) == REGISTER_OK ? 1 : 0;
        ASSERT_LE(desk.Records(), bound) << i;
    }
    // Held places stop at the bound of 64: later origins are refused instead of displacing the
    // ones held.
    EXPECT_EQ(held, 64u) << "new origins wait for a place among the registrations made";
    EXPECT_LE(desk.Captchas().Size(), 64u);
}

}  // namespace
