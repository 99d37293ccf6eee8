#ifndef SKALVEX_FILETYPEFILTERS_H
#define SKALVEX_FILETYPEFILTERS_H

class wxFileDialog;

// GTK's file chooser matches a file-type list's patterns case-sensitively and against the name
// it shows, which for a name that is not UTF-8 ends in "(invalid encoding)": camera files
// (DSC_0001.JPG) and names from old archives would be hidden unless the user knew to pick "All
// Files". This gives each of the dialog's filters rules that match the same patterns, letters
// in any case, against the name's bytes; "*.*" matches every name, as "All Files" says. The
// filters keep their names and order, so the dialog's filter index means what it did. Call it
// once the dialog's wildcard is set.
void MatchFileTypesInAnyCase(wxFileDialog* pDialog);

#endif
