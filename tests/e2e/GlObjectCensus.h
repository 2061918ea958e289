// The GL objects alive in the current context, by kind and name, so that a test can tell which ones a
// plug-in created and did not delete.
#pragma once

#include <map>
#include <set>
#include <string>

namespace fxhost::test {

class GlObjectCensus {
public:
    // Names are handed out from low numbers up; a freshly created probe of each kind shows how far the
    // context has got, and `headroom` names above that cover everything a plug-in may create afterwards.
    static GlObjectCensus Take(unsigned headroom = 4096);

    // Objects alive now that were not alive at `before`, e.g. "program 7, texture 12 13".
    std::string NewSince(const GlObjectCensus& before) const;
    // How many objects of each kind are alive, e.g. "program 3, texture 12"; names may be reused, counts
    // may not creep.
    std::string Counts() const;

private:
    std::map<std::string, std::set<unsigned>> alive_;
};

}  // namespace fxhost::test
