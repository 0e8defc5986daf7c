#pragma once

#include "recipe.h"

#include <cstddef>
#include <deque>
#include <optional>

// The pictures of this run, oldest first, as recipes: a step back makes the
// picture again rather than keeping its pixels. Like a browser's history,
// a new picture after a step back drops the ones that followed.
class PictureHistory {
public:
    static constexpr std::size_t kLength = 100;

    // A new picture after the current one. Those after the current one go,
    // and the oldest when there would be more than kLength.
    void add(const fluxel::PictureRecipe& picture);
    // The current picture as it is now (a rotation stopped on it, another
    // palette), so that a step back to it shows it as it was left.
    void update(const fluxel::PictureRecipe& picture);

    bool canGoBack() const { return current_ > 0; }
    bool canGoForward() const { return current_ + 1 < pictures_.size(); }
    // The picture before or after the current one, which becomes current;
    // none at either end.
    std::optional<fluxel::PictureRecipe> back();
    std::optional<fluxel::PictureRecipe> forward();

    std::size_t size() const { return pictures_.size(); }

private:
    std::deque<fluxel::PictureRecipe> pictures_;
    std::size_t current_ = 0; // meaningful once there is a picture
};
