#include "pointgrad.h"
#include "textio/freeform.h"
#include "textio/process.h"
#include "textio/record.h"

namespace pointgrad {

void writePointHeader() {
  textio::openAppend(OUTPUT_NAME);
  textio::writeFreeLine(textio::FILE_UNIT, "a,e,i,lnod,lperi,de/dt,di/dt,dln/dt,dlp/dt",
                        "(gr/yr),dMr/dt(rad/dia),Rsec,R/Rmax");
  textio::closeOutput();
}

void writePointRecord(const secular::ElementSet& body, const secular::Evaluation& result) {
  static const textio::Layout layout = textio::parseLayout("(5F8.3,5E15.6,1E18.9,F10.3)");
  using secular::DEG;
  const secular::RateSet& r = result.rates;
  const double Rsec = result.averaging.Rsec;
  textio::openAppend(OUTPUT_NAME);
  // The angles go out converted back from radians, not as read.
  textio::writeRecord(textio::FILE_UNIT, layout, body.a, body.e, body.i / DEG, body.lnod / DEG,
                      body.lper / DEG, r.dedt, r.didt, r.dlnoddt, r.dlperdt, r.dMrdt, Rsec,
                      Rsec / result.averaging.Rmax);
  textio::closeOutput();
}

}  // namespace pointgrad
