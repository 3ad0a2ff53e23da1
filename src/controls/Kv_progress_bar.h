// A small busy indicator without a position: while started it repaints four times
// a second, each paint showing the next frame of an image list, the owner's paint
// event, or a spinning text character.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/image_list.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QTimer;

class KV_progress_bar : public QWidget {
public:
    explicit KV_progress_bar(QWidget* parent = nullptr);
    ~KV_progress_bar() override;

    // Starting twice keeps one timer; Stop leaves the last frame shown.
    void Start();
    void Stop();
    bool running() const { return timer_ != nullptr; }
    void setImageList(Image_List* list);
    Image_List* ImageList() const { return image_list_; }

    // The frame counters are shared by every progress bar of the program.
    static int image_frame();
    static int text_frame();
    static void reset_frames();

    TColor Color = clWindow;
    std::function<void(KV_progress_bar& sender, QPainter& p)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QTimer> timer_;
    QPointer<Image_List> image_list_;
};
