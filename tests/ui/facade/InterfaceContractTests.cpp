// The contract of KestrowInterface that every implementation keeps, whatever the timing of its callbacks:
// the cases use nothing but the interface and the subject's ways to reach a state.

#include "FacadeTestSupport.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace
{
using kwtest::awaitCallback;
using kwtest::thrownText;

/** An implementation under test, with the ways to bring it into the states the cases need. */
class ContractSubject
{
public:
    // The fixture deletes its subject through a unique_ptr to this base, which needs the virtual
    // destructor.
    virtual ~ContractSubject() = default;
    virtual KestrowInterface& core() = 0;
    /** Greeted, no update required, signed out. */
    virtual void greet() = 0;
    /** Greeted and signed in, with at least one library received. */
    virtual void signIn() = 0;
};

// The private base lends its greeting and sign-in helpers to the overrides, while the cases can
// reach only what ContractSubject declares.
class RealCoreSubject final : public ContractSubject, private kwtest::RealCore
{
public:
    KestrowInterface& core() override { return facade(); }

    void greet() override
    {
        // The exception ends the whole case. A fatal assertion would only leave this function, and
        // the case would go on with a core that was never greeted.
        if (! hello().success)
            throw std::runtime_error ("the greeting failed");
    }

    // One library, id 11, is enough for the promise of at least one received library.
    void signIn() override { signInWith ({ kwtest::libraryJson (11, 501, "Strings", "Strings") }); }
};

struct Implementation
{
    // Becomes the last part of each generated test's name, so it has to be unique and may hold
    // only letters, digits and underscores.
    const char* name;
    // Called once per case from SetUp(), so no greeting or session leaks from one case into the
    // next.
    std::function<std::unique_ptr<ContractSubject>()> make;
};

class InterfaceContract : public ::testing::TestWithParam<Implementation>
{
protected:
    void SetUp() override { subject = GetParam().make(); }
    void TearDown() override { subject.reset(); }

    KestrowInterface& core() { return subject->core(); }

    // Only the id is set. It must differ from every library a subject's signIn() supplies (11 for
    // the real core), and it is larger than 32 bits can hold, so it travels as a true 64-bit
    // value.
    static kwcore::OwnedLibrary unknownLibrary()
    {
        kwcore::OwnedLibrary record;
        record.library_version_id = 987654321987ull;
        return record;
    }

    std::unique_ptr<ContractSubject> subject;
};

TEST_P (InterfaceContract, BeforeTheGreetingOnlyTheStateQuestionsWithoutGuardAnswer)
{
    // Each guarded question is asked twice, once for the text and once for the exception type. The
    // second refusal also shows that the first left the state as it was.
    EXPECT_EQ (thrownText ([&] { core().isLoggedIn(); }), "Say hello first");
    EXPECT_EQ (thrownText ([&] { core().isUpdateRequired(); }), "Say hello first");
    EXPECT_THROW (core().isLoggedIn(), std::logic_error);
    EXPECT_THROW (core().isUpdateRequired(), std::logic_error);
    // These two must return false here; an exception from either would fail the case.
    EXPECT_FALSE (core().isGreeted());
    EXPECT_FALSE (core().hasLoginToken());

    subject->greet();
    EXPECT_TRUE (core().isGreeted());
    EXPECT_FALSE (core().isUpdateRequired());
    EXPECT_FALSE (core().isLoggedIn());
}

TEST_P (InterfaceContract, ProductsAreEmptyBeforeAnyRefreshAndAfterSignOut)
{
    EXPECT_TRUE (core().getOwnedProducts().empty());
    subject->signIn();
    EXPECT_FALSE (core().getOwnedProducts().empty());
    core().logout();
    EXPECT_TRUE (core().getOwnedProducts().empty());
    // After signing out the question answers false instead of throwing "Say hello first", so the
    // greeting outlasts the session.
    EXPECT_FALSE (core().isLoggedIn());
}

TEST_P (InterfaceContract, ASignInWhileSignedInIsRefused)
{
    subject->signIn();
    // The refusal is thrown to the caller before any callback matters, which is why the callbacks
    // here are empty.
    EXPECT_EQ (thrownText ([&] { core().login ("a@example.test", "x", [] (kwcore::SimpleResponse) {}, false); }), "Logout first");
    EXPECT_EQ (thrownText ([&] { core().loginFromToken ([] (kwcore::SimpleResponse) {}, false); }), "Logout first");
    EXPECT_TRUE (core().isLoggedIn());
}

TEST_P (InterfaceContract, AnUnknownLibraryIsAnsweredAsEachOperationSays)
{
    subject->signIn();
    const auto unknown = unknownLibrary();
    const VECore::Filesystem::Path somewhere (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kw-nowhere"));

    // This operation reports the unknown library through its callback, while relocateLibrary below
    // throws the same text at its caller.
    const auto answer = awaitCallback<kwcore::SetInstallLocationResponse> (
        [&] (auto callback) { core().setInstallLocation (unknown, somewhere, callback); });
    EXPECT_EQ (answer.message, "No controller found for that library.");
    EXPECT_FALSE (answer.success);

    EXPECT_EQ (thrownText ([&] { core().relocateLibrary (unknown, somewhere); }), "No controller found for that library.");
    EXPECT_THROW (core().relocateLibrary (unknown, somewhere), std::runtime_error);

    // The overload that takes ids and the one that takes a record must give the same assessment;
    // both calls are made before the loop body first runs.
    for (const auto& assessment : { core().assessInstallLocation (std::vector<std::uint64_t> { unknown.library_version_id }, somewhere),
                                    core().assessInstallLocation (unknown, somewhere) })
    {
        EXPECT_EQ (assessment.status, 2);
        EXPECT_EQ (assessment.message, "Invalid map ID in list.");
    }

    // The text of the range error is the standard library's own; only its type is the contract.
    EXPECT_THROW (core().getLibrary (unknown.library_version_id), std::out_of_range);
}

TEST_P (InterfaceContract, PlugInFoldersFollowTheirTypes)
{
    // Types 5 and 0 are refused with an exception, whereas type 2 is accepted and answered with an
    // empty File.
    EXPECT_THROW (core().getPluginInstallPath (5, false), std::out_of_range);
    EXPECT_THROW (core().getPluginInstallPath (0, false), std::out_of_range);
    EXPECT_EQ (core().getPluginInstallPath (2, false), juce::File()) << "no Audio Unit folder on this system";

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kw-plugins");
    // Setting an override for type 1 is ignored without an error, so it shows only when read back.
    // Type 4 keeps the same folder, but only for the flag value it was set with.
    core().setPluginPathOverride (1, false, folder);
    EXPECT_FALSE (core().getPluginPathOverride (1, false).has_value()) << "AAX keeps no override";
    core().setPluginPathOverride (4, false, folder);
    EXPECT_EQ (core().getPluginPathOverride (4, false), std::optional<juce::File> (folder));
    EXPECT_FALSE (core().getPluginPathOverride (4, true).has_value()) << "the 32-bit slot is another one";
    EXPECT_TRUE (core().is64BitSystem());
}

// A further implementation joins by adding another Implementation to Values; every case above then
// runs for it under its own name.
INSTANTIATE_TEST_SUITE_P (Implementations, InterfaceContract,
                          ::testing::Values (Implementation { "KestrowCore", [] { return std::make_unique<RealCoreSubject>(); } }),
                          [] (const ::testing::TestParamInfo<Implementation>& info) { return std::string (info.param.name); });
} // namespace
