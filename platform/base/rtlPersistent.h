// The root of every object whose published properties the component text form writes and reads:
// components, collections and their items, and the sub-objects a component publishes.
#pragma once

namespace rtl {

class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;
};

}  // namespace rtl
