// Converts a page path such as "products/library/overview" into the name of its last page.
function property (value)
{
    var pieces = ("" + value).split ("/");
    return pieces[pieces.length - 1];
}
