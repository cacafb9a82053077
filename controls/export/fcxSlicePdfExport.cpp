/*
 * Prints the table as PDF into memory and only then writes the bytes to the file, so a failure
 * while printing never touches the target.
 */
#include "controls/export/fcxSlicePdfExport.h"

#include <QBuffer>
#include <QMarginsF>
#include <QPdfWriter>
#include <exception>

#include "controls/export/fcxExportFile.h"
#include "cube_store/base/fcxError.h"

int fcxExportSliceTableToPdf(const TfcxSliceTable& ATable, const std::string& AFileName,
                             const TfcxSlicePdfOptions& AOptions) {
  QBuffer LBuffer;
  LBuffer.open(QIODevice::WriteOnly);
  int LPages = 0;
  {
    // The writer finishes the document when it goes.
    QPdfWriter LWriter(&LBuffer);
    LWriter.setResolution(AOptions.Resolution);
    LWriter.setPageLayout(QPageLayout(AOptions.PageSize, AOptions.Orientation,
                                      QMarginsF(AOptions.MarginMM, AOptions.MarginMM,
                                                AOptions.MarginMM, AOptions.MarginMM),
                                      QPageLayout::Millimeter));
    LWriter.setTitle(AOptions.Print.Title);
    LWriter.setCreator(QStringLiteral("Tessar"));
    TfcxSlicePrintLayout LLayout(ATable, AOptions.Print);
    try {
      LLayout.Print(LWriter);
    } catch (const EfcError& E) {
      // Errors from the layout are raised again with the file name in front, as the layout is not
      // given that name.
      throw EfcError(0, "Cannot export to \"" + AFileName + "\": " + E.what());
    }
    LPages = LLayout.PageCount();
  }
  // Read only after the block above: until the writer is destroyed, the buffer lacks the end of
  // the document.
  const QByteArray& LBytes = LBuffer.data();
  fcxWriteExportFile(AFileName, [&](rtl::TStream& AFile) {
    AFile.WriteBuffer(LBytes.constData(), static_cast<size_t>(LBytes.size()));
  });
  return LPages;
}
