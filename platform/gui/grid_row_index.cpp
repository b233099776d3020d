#include "platform/gui/grid_row_index.h"

#include "platform/gui/style_grid.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QObject>
#include <map>
#include <tuple>
#include <utility>

namespace gui {

namespace {

class RowIndex;
using IndexKey = std::tuple<const StyleGrid*, int, int>;
std::map<IndexKey, RowIndex*> g_indexes; // the GUI thread's grids only

// The rows of one grid by the texts of two columns, kept as a child of the grid (it goes with it). Any change of
// the grid's model marks it stale; it is rebuilt at the next lookup.
class RowIndex : public QObject
{
public:
    RowIndex(const StyleGrid& grid, int colA, int colB)
        : QObject(const_cast<StyleGrid*>(&grid)), m_grid(grid), m_colA(colA), m_colB(colB)
    {
        g_indexes[key()] = this;
        const QAbstractItemModel* model = grid.model();
        const auto stale = [this] { m_built = false; };
        connect(model, &QAbstractItemModel::dataChanged, this, stale);
        connect(model, &QAbstractItemModel::rowsInserted, this, stale);
        connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(model, &QAbstractItemModel::rowsMoved, this, stale);
        connect(model, &QAbstractItemModel::columnsInserted, this, stale);
        connect(model, &QAbstractItemModel::columnsRemoved, this, stale);
        connect(model, &QAbstractItemModel::modelReset, this, stale);
        connect(model, &QAbstractItemModel::layoutChanged, this, stale);
    }

    ~RowIndex() override { g_indexes.erase(key()); }

    IndexKey key() const { return {&m_grid, m_colA, m_colB}; }

    int find(const QString& a, const QString& b)
    {
        if (!m_built)
            build();
        const int r = m_rows.value(std::make_pair(a, b), 0);
        if (r == 0 || holds(r, a, b))
            return r;
        build(); // a change the model did not announce: learn the rows again
        return m_rows.value(std::make_pair(a, b), 0);
    }

private:
    bool holds(int r, const QString& a, const QString& b) const
    {
        return r <= m_grid.Rows() && m_grid.CellText(m_colA, r) == a && m_grid.CellText(m_colB, r) == b;
    }

    void build()
    {
        m_rows.clear();
        const int rows = m_grid.Rows();
        m_rows.reserve(rows);
        for (int r = rows; r >= 1; --r) // the first row with a pair wins
            m_rows.insert(std::make_pair(m_grid.CellText(m_colA, r), m_grid.CellText(m_colB, r)), r);
        m_built = true;
    }

    const StyleGrid& m_grid;
    const int m_colA;
    const int m_colB;
    bool m_built = false;
    QHash<std::pair<QString, QString>, int> m_rows;
};

} // namespace

int FirstRowWithTexts(const StyleGrid& grid, int colA, const QString& a, int colB, const QString& b)
{
    grid.CellFactoryID(colA); // checks both columns
    grid.CellFactoryID(colB);
    const auto found = g_indexes.find({&grid, colA, colB});
    RowIndex* index = found != g_indexes.end() ? found->second : new RowIndex(grid, colA, colB);
    return index->find(a, b);
}

} // namespace gui
