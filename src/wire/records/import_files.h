// Wire records of the import files: the decoded text file, the sheets of a workbook, and the
// model of the xlsx import template.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/wire.h"

namespace qm {

struct ReadImportFileResult {
  std::string text;
  std::string encoding;  // "utf-16le", "utf-16be", "utf-8-bom", "utf-8", "mac-roman", "windows-1252"
  int64_t bytes = 0;
};

struct WorkbookSheet {
  std::string name;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::vector<int64_t> lines;  // row number in the sheet, from 1
  std::vector<std::vector<bool>> numeric;
};

struct ReadImportWorkbookResult {
  std::vector<WorkbookSheet> sheets;
  int64_t bytes = 0;
};

struct TemplateColumn {
  std::string header;
  std::string kind;  // "text", "number", "integer", "date"; anything else is text
  bool required = false;
  std::optional<double> width;
  std::optional<std::vector<std::string>> list;
};

struct TemplateData {
  std::string name;
  std::vector<TemplateColumn> columns;
};

struct TemplateTable {
  std::string name;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

struct ImportTemplateModel {
  TemplateData data;
  TemplateTable instructions;
  TemplateTable example;
  std::optional<std::string> date_format;
  std::optional<std::string> lists_name;
};

}  // namespace qm

namespace qm::wire {

// Booleans in lists: std::vector<bool> has no element reference, so it gets its own codec.
template <>
struct Codec<std::vector<bool>> {
  static Decoded decode(const Json& j, std::vector<bool>& out) {
    if (!j.is_array()) return invalid_type(j, "a sequence");
    out.clear();
    for (const auto& el : j) {
      bool v = false;
      if (auto e = Codec<bool>::decode(el, v)) return e;
      out.push_back(v);
    }
    return std::nullopt;
  }
  static Out encode(const std::vector<bool>& v) {
    Out a = Out::array();
    for (bool b : v) a.push_back(b);
    return a;
  }
};

template <>
struct Record<ReadImportFileResult> {
  static constexpr std::string_view name = "ReadImportFileResult";
  static const std::vector<Field<ReadImportFileResult>>& fields();
};

template <>
struct Record<WorkbookSheet> {
  static constexpr std::string_view name = "WorkbookSheet";
  static const std::vector<Field<WorkbookSheet>>& fields();
};

template <>
struct Record<ReadImportWorkbookResult> {
  static constexpr std::string_view name = "ReadImportWorkbookResult";
  static const std::vector<Field<ReadImportWorkbookResult>>& fields();
};

template <>
struct Record<TemplateColumn> {
  static constexpr std::string_view name = "TemplateColumn";
  static const std::vector<Field<TemplateColumn>>& fields();
};

template <>
struct Record<TemplateData> {
  static constexpr std::string_view name = "TemplateData";
  static const std::vector<Field<TemplateData>>& fields();
};

template <>
struct Record<TemplateTable> {
  static constexpr std::string_view name = "TemplateTable";
  static const std::vector<Field<TemplateTable>>& fields();
};

template <>
struct Record<ImportTemplateModel> {
  static constexpr std::string_view name = "ImportTemplateModel";
  static const std::vector<Field<ImportTemplateModel>>& fields();
};

}  // namespace qm::wire
