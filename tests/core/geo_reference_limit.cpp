// Every new file of the core tests loads the geographic reference of the few countries the tests
// use (as the in-memory database does), not the whole reference: a test of the whole reference
// lifts the limit (WholeGeoReference).
#include "test_support.h"

namespace {
const bool kLimited = (qm::limit_file_geo_reference_for_tests(qm::testing::kTestGeoCountries), true);
}  // namespace
