/*
 * Keeps the registered colliders and the current contacts, and reports what changed between one
 * physics tick and the next. tick() builds the new contact list, compares it with the stored one,
 * and passes the differences to dispatch(), which calls the components of both objects. Those
 * callbacks may disable or destroy colliders and so re-enter remove(), which is why lists are
 * updated before calling out and callbacks run over local copies.
 */
#include "engine/physics2d/physics2d.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics2d/collider2d.h"

namespace engine {

Physics2D::Physics2D(Engine& engine) : engine_(engine) {
    engine_.addSystem(FramePhase::Physics, this);
}

Physics2D::~Physics2D() { engine_.removeSystem(this); }

void Physics2D::add(Collider2D& collider) {
    // A collider already in the list is not added twice; a duplicate would be paired with itself
    // in other entries.
    for (auto& w : colliders_)
        if (w.lock().get() == &collider) return;
    colliders_.push_back(std::static_pointer_cast<Collider2D>(collider.shared_from_this()));
}

void Physics2D::remove(Collider2D& collider) {
    // Entries whose collider has expired are swept out in the same pass.
    std::erase_if(colliders_, [&](const std::weak_ptr<Collider2D>& w) {
        auto c = w.lock();
        return !c || c.get() == &collider;
    });
    // Its contacts end now, while both sides still exist.
    std::vector<Contact> ended;
    // Contacts leave contacts_ before any exit callback runs, so a nested remove() can't report
    // them a second time.
    std::erase_if(contacts_, [&](const Contact& c) {
        if (c.rawA != &collider && c.rawB != &collider) return false;
        ended.push_back(c);
        return true;
    });
    for (auto& c : ended) dispatch(c, false);
}

bool Physics2D::isTouching(const Collider2D& a, const Collider2D& b) const {
    return std::any_of(contacts_.begin(), contacts_.end(),
                       [&](const Contact& c) { return c.is(&a, &b); });
}

void Physics2D::dispatch(const Contact& contact, bool enter) {
    auto a = contact.a.lock();
    auto b = contact.b.lock();
    // A contact that has lost a collider or an owner is dropped without a call to either side.
    if (!a || !b || !a->hasOwner() || !b->hasOwner()) return;
    auto deliver = [enter](Collider2D& self, Collider2D& other) {
        // Checked per side: an object being destroyed hears nothing, but the other object still
        // gets its call.
        if (self.gameObject().isDestroying()) return;
        auto receivers = self.gameObject().components();  // a receiver may change the list
        for (auto& r : receivers) {
            if (r->isDestroying()) continue;
            try {
                if (enter)
                    r->onTriggerEnter2D(other);
                else
                    r->onTriggerExit2D(other);
            } catch (const std::exception& e) {
                // One throwing receiver is logged and the remaining receivers still get their
                // call.
                logError(std::string(enter ? "onTriggerEnter2D" : "onTriggerExit2D") + " of '" +
                         r->name() + "' threw: " + e.what());
            }
        }
    };
    deliver(*a, *b);
    deliver(*b, *a);
}

void Physics2D::tick(FramePhase phase) {
    if (phase != FramePhase::Physics) return;
    struct Entry {
        // Holding shared pointers keeps these colliders alive until tick() returns, so the raw
        // pointers in `began` can still be dereferenced after the exit callbacks.
        std::shared_ptr<Collider2D> collider;
        WorldShape2D shape;
    };
    std::vector<Entry> active;
    active.reserve(colliders_.size());
    for (auto& w : colliders_) {
        auto c = w.lock();
        if (!c || !c->isActiveAndEnabled()) continue;
        // Shapes are computed once per tick, not once per pair.
        active.push_back({c, c->worldShape()});
    }
    std::vector<Contact> now;
    for (size_t i = 0; i < active.size(); ++i) {
        // Starting at i + 1 visits each pair once: 4 colliders give 6 tests.
        for (size_t j = i + 1; j < active.size(); ++j) {
            Collider2D& a = *active[i].collider;
            Collider2D& b = *active[j].collider;
            if (!a.isTrigger && !b.isTrigger) continue;
            if (&a.gameObject() == &b.gameObject()) continue;
            if (!shapesOverlap(active[i].shape, active[j].shape)) continue;
            now.push_back({active[i].collider, active[j].collider, &a, &b});
        }
    }
    std::vector<Contact> ended, began;
    for (auto& c : contacts_) {
        // Pairs match by address in either order, so a change in registration order doesn't end a
        // contact.
        bool still = std::any_of(now.begin(), now.end(),
                                 [&](const Contact& n) { return n.is(c.rawA, c.rawB); });
        if (!still) ended.push_back(c);
    }
    for (auto& n : now) {
        bool was = std::any_of(contacts_.begin(), contacts_.end(),
                               [&](const Contact& c) { return c.is(n.rawA, n.rawB); });
        if (!was) began.push_back(n);
    }
    // Stored before the callbacks, so isTouching() and contactCount() already give this tick's
    // state inside them.
    contacts_ = std::move(now);
    for (auto& c : ended) dispatch(c, false);
    for (auto& c : began) {
        // An earlier callback may have ended this contact already.
        if (isTouching(*c.rawA, *c.rawB)) dispatch(c, true);
    }
}

}  // namespace engine
