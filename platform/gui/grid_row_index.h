#pragma once
// The first row of a grid whose cells in two columns hold given texts, found by a hash probe instead of a walk
// of every row. The index is built at the first lookup after any change of the grid's rows or cell data and
// checked against the grid's cells on every hit, so it never answers a row that does not hold the texts.
#include <QString>

namespace gui {

class StyleGrid;

// The first row (from 1) whose cell in column colA holds `a` and whose cell in column colB holds `b`; 0 when no
// row does. Throws std::out_of_range for a column outside the grid, as the grid's cells do.
int FirstRowWithTexts(const StyleGrid& grid, int colA, const QString& a, int colB, const QString& b);

} // namespace gui
