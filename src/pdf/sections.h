// The blocks of the document body, one per section type: each measures itself, starts a new page
// when it would bring the cursor below the lowest line, draws, and lowers the cursor.
#pragma once
#include <vector>

#include "pdf/layout.h"
#include "pdf/model.h"

namespace qm::pdf {

void draw_meta(PdfLayout& l, const MetaSection& s);
// One full-width box, or two side by side for two consecutive party sections.
void draw_party_boxes(PdfLayout& l, const std::vector<const PartySection*>& parties);
void draw_table(PdfLayout& l, const Table& t);
// The height a plain paragraph takes, and the height of a table's header with its first row:
// a paragraph that heads a table keeps that much room so it never stands alone at a page foot.
double paragraph_height(const PdfLayout& l, const ParagraphSection& s);
double table_lead_height(const PdfLayout& l, const Table& t);
// Starts a new page when `need` points below the cursor would pass the lowest line.
void ensure_room(PdfLayout& l, double need);
void draw_table_header(PdfLayout& l, const Table& t);
// One row of cells (the total row in bold); starts a new page with the header again when needed.
void draw_table_row(PdfLayout& l, const Table& t, const std::vector<std::string>& cells, bool total);
void draw_amount(PdfLayout& l, const AmountSection& s);
void draw_paragraph(PdfLayout& l, const ParagraphSection& s);
void draw_note(PdfLayout& l, const NoteSection& s);
void draw_signature(PdfLayout& l, const SignatureSection& s);

}  // namespace qm::pdf
