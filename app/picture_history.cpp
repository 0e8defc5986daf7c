/*
 * Keeps the run's recipes in a deque with a cursor; add() drops whatever follows the cursor, and
 * back() and forward() move it one place.
 */
#include "picture_history.h"

void PictureHistory::add(const fluxel::PictureRecipe& picture)
{
    // Only with a picture is current_ meaningful; at index 2 of 5, indices 3 and 4 go.
    if (!pictures_.empty())
        pictures_.erase(pictures_.begin() + std::ptrdiff_t(current_) + 1, pictures_.end());
    pictures_.push_back(picture);
    if (pictures_.size() > kLength)
        pictures_.pop_front();
    current_ = pictures_.size() - 1;
}

void PictureHistory::update(const fluxel::PictureRecipe& picture)
{
    if (pictures_.empty())
        add(picture);
    else
        pictures_[current_] = picture;
}

std::optional<fluxel::PictureRecipe> PictureHistory::back()
{
    if (!canGoBack())
        return std::nullopt;
    return pictures_[--current_];
}

std::optional<fluxel::PictureRecipe> PictureHistory::forward()
{
    if (!canGoForward())
        return std::nullopt;
    return pictures_[++current_];
}
