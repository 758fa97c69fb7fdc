/*
 * Translates events numbered by job into observer calls numbered by track, and turns the
 * observer's polled cancel into an exception that unwinds the run.
 */
#include "export/ExportWorkerEvents.h"

#include <utility>

namespace vorlane {

ExportWorkerEvents::ExportWorkerEvents(ExportObserver& Observer, std::size_t Tracks, bool Encoding,
                                       std::function<std::size_t(std::size_t)> TrackOf,
                                       JobDone Done)
    : observer_(Observer), tracks_(Tracks), encoding_(Encoding), trackOf_(std::move(TrackOf)),
      done_(std::move(Done)), begun_(Tracks) {}

void ExportWorkerEvents::Started(std::size_t index) {
    const auto track = trackOf_(index);
    if (!encoding_) {
        observer_.Rendering(track, tracks_, 0);
    } else if (!begun_[track]) {
        // Several jobs may map to one track, so begun_ lets only the first of them report; later
        // ones stay silent.
        observer_.Encoding(track, tracks_);
    }
    begun_[track] = true;
}

void ExportWorkerEvents::Progress(std::size_t index, std::uint64_t frames) {
    observer_.Rendering(trackOf_(index), tracks_, frames);
}

void ExportWorkerEvents::Finished(std::size_t index, std::string result) {
    done_(index, result);
}

void ExportWorkerEvents::Poll() {
    if (observer_.Cancelled()) {
        // Poll returns nothing, so an exception is the only way to stop from here.
        throw ExportCancelled();
    }
}

WorkerProcesses::JobName TrackJob(std::string what) {
    return [what = std::move(what)](std::size_t index) {
        // Jobs count from 0 and names from 1: job 0 of "encode" is "encode 1".
        return what + " " + std::to_string(index + 1);
    };
}

} // namespace vorlane
