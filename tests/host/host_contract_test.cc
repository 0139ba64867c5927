// The contract cases (contract_cases.h), each a test against the host of this build on the real
// file system (Linux here, Windows under wine) and against the in-memory host.
#include <gtest/gtest.h>

#include "contract_world.h"

namespace quorvane {
namespace {

using testing::WorldKind;

class GoogleTestChecks final : public testing::contract::CaseChecks {
 public:
  void Fail(std::string_view what) override { ADD_FAILURE() << what; }
  void FailNumber(std::string_view what, std::uint64_t seen, std::uint64_t wanted) override {
    ADD_FAILURE() << what << ": " << seen << " where " << wanted << " was wanted";
  }
  void Skip(std::string_view why) override { GTEST_SKIP() << why; }
};

class HostContract : public ::testing::TestWithParam<WorldKind> {
 protected:
  void Run(testing::contract::Case run) {
    GoogleTestChecks checks;
    run(*world_, checks);
  }

 private:
  std::unique_ptr<testing::GoogleTestWorld> world_ = testing::MakeWorld(GetParam());
};

#define QUORVANE_CONTRACT_TEST(name) \
  TEST_P(HostContract, name) { Run(testing::contract::name); }
QUORVANE_HOST_CONTRACT_CASES(QUORVANE_CONTRACT_TEST)
#undef QUORVANE_CONTRACT_TEST

std::string WorldName(const ::testing::TestParamInfo<WorldKind>& world) {
  return world.param == WorldKind::kSystemHost ? "SystemHost" : "FakeHost";
}

INSTANTIATE_TEST_SUITE_P(OnEveryHost, HostContract,
                         ::testing::Values(WorldKind::kSystemHost, WorldKind::kFakeHost),
                         WorldName);

}  // namespace
}  // namespace quorvane
