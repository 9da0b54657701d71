// The volume layer: one abstract class; FatVolume is its one implementation.
#pragma once

class DiskImageEngine;

class Volume {
 public:
  virtual ~Volume() = default;
};
