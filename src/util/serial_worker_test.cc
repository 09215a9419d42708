#include "util/serial_worker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace marrowgate {
namespace {

// What one task leaves: the order it ran in and the thread it ran on, set
// on the worker's thread and read by the test once it has waited.
struct Trace {
  std::vector<uint64_t>* order = nullptr;
  uint64_t task = 0;
  std::optional<std::thread::id> thread;
};

void record(void* argument) {
  Trace& trace = *static_cast<Trace*>(argument);
  trace.order->push_back(trace.task);
  trace.thread = std::this_thread::get_id();
}

// Tasks run one at a time on the worker's one thread, never the owner's, in
// the order scheduled, numbered from 0; waiting for a task finds it, and
// every task before it, run, as the queue's few places are used again and
// again.
TEST(SerialWorkerTest, RunsTasksInOrderOnItsThreadAndWaitsForEach) {
  constexpr size_t kCapacity = 3;
  constexpr uint64_t kTasks = 100;
  SerialWorker worker;
  if (!worker.start(kCapacity)) GTEST_SKIP() << "no thread can be started here";
  std::vector<uint64_t> order;
  std::vector<Trace> traces(kTasks);
  for (uint64_t task = 0; task < kTasks; ++task) {
    // Up to kCapacity waiting at once, then one waited for per one scheduled.
    if (task >= kCapacity) {
      const uint64_t oldest = task - kCapacity;
      worker.waitFor(oldest);
      // Only what this task owns: the later ones may be adding to `order`.
      ASSERT_TRUE(traces[oldest].thread.has_value()) << "task " << oldest << " not run";
    }
    traces[task] = {&order, task, std::nullopt};
    EXPECT_EQ(worker.schedule(&record, &traces[task]), task);
  }
  worker.waitFor(kTasks - 1);
  ASSERT_EQ(order.size(), kTasks);
  for (uint64_t task = 0; task < kTasks; ++task) {
    EXPECT_EQ(order[task], task);
    ASSERT_TRUE(traces[task].thread.has_value());
    EXPECT_EQ(*traces[task].thread, *traces[0].thread) << "task " << task;
  }
  EXPECT_NE(*traces[0].thread, std::this_thread::get_id());
}

// A worker let go with tasks not waited for runs them all before it stops;
// one never started, or given nothing to do, stops at once.
TEST(SerialWorkerTest, RunsEveryTaskScheduledBeforeItStops) {
  { SerialWorker never; }
  {
    SerialWorker idle;
    if (!idle.start(1)) GTEST_SKIP() << "no thread can be started here";
  }
  constexpr size_t kTasks = 4;
  std::vector<uint64_t> order;
  std::vector<Trace> traces(kTasks);
  {
    SerialWorker worker;
    if (!worker.start(kTasks)) GTEST_SKIP() << "no thread can be started here";
    for (size_t task = 0; task < kTasks; ++task) {
      traces[task] = {&order, task, std::nullopt};
      worker.schedule(&record, &traces[task]);
    }
  }
  EXPECT_EQ(order, (std::vector<uint64_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace marrowgate
