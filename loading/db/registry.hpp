#pragma once

// The registry as the saving path sees it: a record type's Model, and the list of all layouts.

#include <memory>
#include <string_view>
#include <vector>

#include "loading/db/session.hpp"
#include "loading/models/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The one operation of a record layout.
class Model {
  public:
    virtual ~Model() = default;
    // Decodes a JSON array of records into rows of the layout and stores them with the insert
    // with update on conflict. A decoding error stores nothing and is returned as it is.
    virtual Status Create(std::string_view json, DbSession& db) const = 0;
};

// The Model of a layout.
class LayoutModel final : public Model {
  public:
    explicit LayoutModel(const Layout& layout) : layout_(&layout) {}
    Status Create(std::string_view json, DbSession& db) const override;
    const Layout& layout() const { return *layout_; }

  private:
    const Layout* layout_;
};

// The Model of the record type, matched exactly. For an unknown type, writes
// "<type> message is not accounted for" to standard output and returns null.
std::unique_ptr<Model> getModelByName(std::string_view recordType);

// All layouts, in registry order: the tables are created in this order.
const std::vector<Layout>& getSliceOfModels();

}  // namespace tarnwick
