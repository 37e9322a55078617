// One statement at a time, in one call: prepare, bind every argument by type, step, read the
// row's typed columns. The shape every read and write of the domain takes:
//   sql::exec(db, "UPDATE owners SET name = ?2 WHERE id = ?1", id, name)      → Status
//   sql::one<int64_t>(db, "SELECT count(*) FROM units WHERE property_id = ?1", id)
//                                                                            → Result<optional<int64_t>>
//   sql::one<std::string, int64_t>(db, "SELECT id, amount FROM …", …)        → Result<optional<tuple<…>>>
//   sql::first(db, "SELECT … WHERE id = ?1", id, read_owner_row)             → Result<optional<Owner>>
//   sql::each(db, "SELECT … ORDER BY …", since, [&](const sql::Statement& row) { … })   → Status
//   sql::each(db, text_built_with_filters, sql::spread(values), row)            (a list of values)
// Arguments bind to ?1, ?2, … in order, a spread list taking one parameter per value; a failed
// bind is reported by the step. `Statement` stays for
// the few places that step by hand (streamed answers, statements prepared once and run many times).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/sqlite.h"

namespace qm::sql {

// The values of a list bound one after the other, from the next parameter on: the arguments of a
// statement whose conditions were chosen at run time.
template <class T>
struct Spread {
  const std::vector<T>& values;
};
template <class T>
Spread<T> spread(const std::vector<T>& values) {
  return {values};
}

namespace detail {

template <class T>
struct column_reader;
template <>
struct column_reader<int64_t> {
  static int64_t read(const Statement& st, int col) { return st.int64(col); }
};
template <>
struct column_reader<int> {
  static int read(const Statement& st, int col) { return static_cast<int>(st.int64(col)); }
};
template <>
struct column_reader<bool> {
  static bool read(const Statement& st, int col) { return st.int64(col) != 0; }
};
template <>
struct column_reader<double> {
  static double read(const Statement& st, int col) { return st.real(col); }
};
template <>
struct column_reader<std::string> {
  static std::string read(const Statement& st, int col) { return st.text(col); }
};
template <>
struct column_reader<std::optional<std::string>> {
  static std::optional<std::string> read(const Statement& st, int col) { return st.opt_text(col); }
};
template <>
struct column_reader<std::optional<int64_t>> {
  static std::optional<int64_t> read(const Statement& st, int col) { return st.opt_int64(col); }
};
template <>
struct column_reader<std::optional<double>> {
  static std::optional<double> read(const Statement& st, int col) { return st.opt_real(col); }
};

template <class A>
void bind_next(Statement& st, int& i, const A& arg) {
  st.bind(++i, arg);
}
template <class T>
void bind_next(Statement& st, int& i, const Spread<T>& list) {
  for (const auto& v : list.values) st.bind(++i, v);
}

template <class... A>
void bind_all(Statement& st, const A&... args) {
  [[maybe_unused]] int i = 0;
  (bind_next(st, i, args), ...);
}

template <class... T, std::size_t... I>
auto read_columns(const Statement& st, std::index_sequence<I...>) {
  if constexpr (sizeof...(T) == 1) {
    return column_reader<std::decay_t<T>...>::read(st, 0);
  } else {
    return std::tuple<T...>{column_reader<T>::read(st, static_cast<int>(I))...};
  }
}

// Prepares `text` and binds the arguments, the last element of `all` excepted when `skip_last`.
template <class Tuple, std::size_t... I>
Result<Statement> prepare_bound(sqlite3* db, std::string_view text, const Tuple& all, std::index_sequence<I...>) {
  auto st = Statement::prepare(db, text);
  if (!st) return fail(st.error());
  bind_all(*st, std::get<I>(all)...);
  return st;
}

}  // namespace detail

// Runs one statement with its arguments, discarding any rows.
template <class A0, class... A>
Status exec(sqlite3* db, std::string_view text, const A0& first, const A&... rest) {
  auto st = Statement::prepare(db, text);
  if (!st) return fail(st.error());
  detail::bind_all(*st, first, rest...);
  return st->run();
}

// The first row's columns read as T… (one T: the value itself; several: a tuple), none when the
// statement answers no row.
template <class... T, class... A>
auto one(sqlite3* db, std::string_view text, const A&... args) {
  using Row = decltype(detail::read_columns<T...>(std::declval<const Statement&>(), std::index_sequence_for<T...>{}));
  using Out = Result<std::optional<Row>>;
  auto st = Statement::prepare(db, text);
  if (!st) return Out(fail(st.error()));
  detail::bind_all(*st, args...);
  auto more = st->step();
  if (!more) return Out(fail(more.error()));
  if (!*more) return Out(std::optional<Row>{});
  return Out(std::optional<Row>(detail::read_columns<T...>(*st, std::index_sequence_for<T...>{})));
}

// The first row read by the last argument, `read(const Statement&)`; none when there is no row.
template <class... P>
auto first(sqlite3* db, std::string_view text, const P&... all) {
  static_assert(sizeof...(P) >= 1, "sql::first needs a row reader as its last argument");
  auto pack = std::forward_as_tuple(all...);
  const auto& read = std::get<sizeof...(P) - 1>(pack);
  using Row = std::decay_t<decltype(read(std::declval<const Statement&>()))>;
  using Out = Result<std::optional<Row>>;
  auto st = detail::prepare_bound(db, text, pack, std::make_index_sequence<sizeof...(P) - 1>{});
  if (!st) return Out(fail(st.error()));
  auto more = st->step();
  if (!more) return Out(fail(more.error()));
  if (!*more) return Out(std::optional<Row>{});
  return Out(std::optional<Row>(read(static_cast<const Statement&>(*st))));
}

// Calls the last argument, `row(const Statement&)`, for every row; a `row` answering a Status stops
// at its first failure.
template <class... P>
Status each(sqlite3* db, std::string_view text, const P&... all) {
  static_assert(sizeof...(P) >= 1, "sql::each needs a row function as its last argument");
  auto pack = std::forward_as_tuple(all...);
  auto st = detail::prepare_bound(db, text, pack, std::make_index_sequence<sizeof...(P) - 1>{});
  if (!st) return fail(st.error());
  return st->each_row(std::get<sizeof...(P) - 1>(pack));
}

}  // namespace qm::sql
