#pragma once
// The treatment of the data points as they are read: merging of points that
// lie within the averaging distance of the first point of their group, and
// removal of isolated spikes. A spike is one point that leaves the scan and
// comes back: it lies off the line through its two neighbours by more than
// the spike level, by more than twice what the neighbours differ from each
// other, and by more than ten times the scan's noise around it (the median
// distance of the 32 points nearby from their own neighbours' lines), while
// its neighbours do not. The points of a steep rise (a boundary of many
// signal units) differ from both of their neighbours by far more than the
// level, but lie near the line through them, and are kept.

#include <vector>

struct ScanPoint {
  float Radius = 0.0f;
  float Signal = 0.0f;
  float Third = 0.0f;
};

class ScanPointFilter {
 public:
  // averagingDistance <= 0: no merging. spikeTest false: no spike removal.
  ScanPointFilter(float averagingDistance, bool spikeTest, float spikeThreshold, bool keepThird)
      : distance_(averagingDistance),
        spikeTest_(spikeTest),
        threshold_(spikeThreshold),
        keepThird_(keepThird) {}

  // Takes the next point read from the file.
  void Add(const ScanPoint& point);
  // The points kept, once every point has been added.
  std::vector<ScanPoint>& Points();
  // How many points were dropped as spikes.
  int SpikesDropped() const { return dropped_; }

 private:
  // A running mean over the points merged so far.
  void Merge(const ScanPoint& point);
  // Drops the spikes among the merged points.
  void DropSpikes();

  float distance_;
  bool spikeTest_;
  float threshold_;
  bool keepThird_;
  std::vector<ScanPoint> points_;
  float groupStart_ = 0.0f;
  float merged_ = 1.0f;
  bool spikesDropped_ = false;
  int dropped_ = 0;
};
