// What the notice window program (tovrel-notice) tells the module on its
// channel once it has the request: one byte when its window is up, and one
// when the user has acknowledged the notice. A program that ends without
// the second has not been acknowledged, whatever ended it.
#pragma once

namespace tovrel {

inline constexpr char kWindowUpByte = '1';
inline constexpr char kAcknowledgedByte = '2';

}  // namespace tovrel
