#pragma once
// The shipped camera's factory files on the benchmark's private device.

namespace vt {

// The flash folders of the camera, its machine information, and the camera
// style with its diversity rules from data/device/.
void layShippedCamera();

}  // namespace vt
