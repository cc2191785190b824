#pragma once
#include <QString>

#include <future>

namespace norvelin {

// The start-up clean-up of what killed runs left in and around the data folder: temporary files of
// durable writes, unfinished workspace copies, preview clips and playback copies, extracted audio, the
// temporary files of exports beside the chosen file, unpacked bundles and update downloads. Nobody may
// be writing them any more, and no saved session or recent entry may name them.
class LeftoverCleanup {
public:
    // Starts removing them on a worker thread, beside the rest of the start; only while this process
    // holds the data folder's lock.
    void start(const QString& dataFolder);
    // Waits for the removal started (nothing when none was) and logs how many files went. The start
    // calls it before anything may write such files.
    void await();

    // Removes them now; gives how many files went.
    static int removeLeftovers(const QString& dataFolder);

private:
    std::future<int> m_removed;
};

} // namespace norvelin
