// TComponent: the base of the named parts of the dataset interface (datasets,
// data sources) and of the engine's components built on them.
//
// Ownership: a component is owned by whoever creates it in code (a
// unique_ptr or a member). Owner() is only a back reference that tells which
// component a part was made for (the engine finds a database "for" an owner
// by it); it neither owns nor is owned, and must outlive the component.
//
// Thread use: one thread at a time.
#pragma once

#include <string>
#include <string_view>

namespace vl {

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The name that the component's error messages begin with ("Accounts:
  // Field 'X' not found"); empty for components made without one.
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }

  TComponent* Owner() const { return owner_; }

  // True once the destruction of the component has begun (set by the
  // descendant's destructor through BeginDestroy).
  bool Destroying() const { return destroying_; }

 protected:
  void BeginDestroy() { destroying_ = true; }

 private:
  TComponent* owner_;
  std::string name_;
  bool destroying_ = false;
};

}  // namespace vl
