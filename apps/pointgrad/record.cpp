// The output file's two lines, each through the run's record sink.
#include "pointgrad.h"
#include "textio/process.h"
#include "textio/record.h"
#include "textio/record_sink.h"

namespace pointgrad {

void writePointHeader(textio::FixedColumnSink& file)
{
    textio::openAppend(OUTPUT_NAME);
    file.commitFreeLine("a,e,i,lnod,lperi,de/dt,di/dt,dln/dt,dlp/dt",
                        "(gr/yr),dMr/dt(rad/dia),Rsec,R/Rmax");
    textio::closeOutput();
}

void writePointRecord(textio::FixedColumnSink& file, const PointRecord& r)
{
    static const textio::Layout layout = textio::parseLayout("(5F8.3,5E15.6,1E18.9,F10.3)");
    textio::openAppend(OUTPUT_NAME);
    file.commit(layout, r.a, r.e, r.i, r.lnod, r.lper, r.dedt, r.didt, r.dlnoddt, r.dlperdt,
                r.dMrdt, r.Rsec, r.ratio);
    textio::closeOutput();
}

}  // namespace pointgrad
