// Repaints of the preview pane (at the main dialog's size) showing a large and a small picture.
// A paint should cost what is visible, not the whole image. Needs an X display:
//   xvfb-run -a -s '-screen 0 1280x1024x24' bench_preview [Google Benchmark flags]
#include "dialog/SkalvexPreView.h"

#include "bench/PhotoPicture.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

wxImage MakeImage(int Width, int Height)
{
    const SkalvexBench::Picture Pic = SkalvexBench::MakePhotoLikePicture(Width, Height);
    wxImage Img(Width, Height, false);
    std::memcpy(Img.GetData(), Pic.Rgb.data(), Pic.Rgb.size());
    return Img;
}

void PumpEvents()
{
    for (int i = 0; i < 20; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(2);
    }
}

// Counts the paints that reach the pane, so that a run which paints nothing is not reported.
class PaintCounter : public wxEvtHandler
{
public:
    long m_Paints = 0;

private:
    bool TryBefore(wxEvent& Event) override
    {
        if (Event.GetEventType() == wxEVT_PAINT)
            ++m_Paints;
        return wxEvtHandler::TryBefore(Event);
    }
};

struct Pane
{
    wxFrame* pFrame = nullptr;
    SkalvexPreView* pView = nullptr;
    PaintCounter Counter;
    wxImage Blank{1, 1}; // shown between the runs, so the pane never points at a dead image
};

Pane* g_pPane = nullptr;

// Paints the whole pane once per iteration, scrolled to (ScrollX, ScrollY).
void Paint(benchmark::State& State, int Width, int Height, int ScrollX, int ScrollY)
{
    wxImage Img = MakeImage(Width, Height);
    SkalvexPreView* pView = g_pPane->pView;
    pView->SetImage(&Img);
    pView->Scroll(ScrollX, ScrollY);
    PumpEvents();
    const long PaintsBefore = g_pPane->Counter.m_Paints;
    for (auto _ : State)
    {
        pView->Refresh(false);
        pView->Update(); // delivers the paint synchronously
    }
    const long Paints = g_pPane->Counter.m_Paints - PaintsBefore;
    if (Paints < long(State.iterations()))
        State.SkipWithError("the pane was not painted on every iteration");
    pView->SetImage(&g_pPane->Blank);
    PumpEvents();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "no X display: run under xvfb-run -a\n");
        return 2;
    }
    wxLog::SetActiveTarget(new wxLogStderr());
    {
        Pane ThePane;
        g_pPane = &ThePane;
        ThePane.pFrame =
            new wxFrame(nullptr, wxID_ANY, wxT("Preview paint"), wxPoint(0, 0), wxSize(700, 420));
        // Where and how large the main dialog places it.
        ThePane.pView = new SkalvexPreView(ThePane.pFrame, wxPoint(288, 8), wxSize(368, 358));
        ThePane.pView->PushEventHandler(&ThePane.Counter);
        ThePane.pFrame->Show();
        ThePane.pFrame->Raise();
        PumpEvents();

        benchmark::RegisterBenchmark("preview/paint/600x400", Paint, 600, 400, 0, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("preview/paint/6000x4000", Paint, 6000, 4000, 0, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("preview/paint/6000x4000/centre", Paint, 6000, 4000, 2800,
                                     1800)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RunSpecifiedBenchmarks();

        ThePane.pView->PopEventHandler();
        ThePane.pFrame->Destroy();
        PumpEvents();
        g_pPane = nullptr;
    }
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
